// Holds the headers every test executable includes, compiled once (solvane_test_headers); it
// runs nothing.
int main() {
    return 0;
}

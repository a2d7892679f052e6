// The stand-in application code (data\app.so): the entry point the engine calls. It answers the
// number of arguments it was given, so the record shows the list reached it.

extern "C" __declspec(dllexport) int solvane_app_main(int count, const char* const* arguments) {
    (void)arguments;
    return count;
}

// Keeps the screen library non-empty while its folders are still being filled in.
namespace solvane::app {
int appPlaceholderUi() { return 0; }
} // namespace solvane::app

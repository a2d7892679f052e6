// Keeps each application library non-empty while folders are still being filled in.
namespace solvane::app {
int appPlaceholder() { return 0; }
} // namespace solvane::app

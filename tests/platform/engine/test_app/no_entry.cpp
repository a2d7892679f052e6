// A loadable library without the application's entry point.
extern "C" __attribute__((visibility("default"))) int not_the_entry_point() {
    return 0;
}

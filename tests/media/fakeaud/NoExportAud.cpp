// A converter library built without its export.
extern "C" __attribute__((visibility("default"))) int SomethingElse() {
    return 0;
}

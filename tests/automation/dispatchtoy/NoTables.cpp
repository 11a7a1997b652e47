// A module without type-library tables: ktLoadTypeLib must refuse it.
extern "C" __attribute__((visibility("default"))) int DtNothing() {
    return 0;
}

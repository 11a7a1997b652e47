// A shared object that is no server: it has no DllGetClassObject.
extern "C" __attribute__((visibility("default"))) int KtNotAServer() {
    return 1;
}

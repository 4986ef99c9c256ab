// A device library that cannot load: it needs a symbol that nothing provides.

extern "C" void talvik_simdevice_symbol_nobody_provides();

extern "C" __attribute__((visibility("default"))) unsigned AMDeviceConnect(void*) {
    talvik_simdevice_symbol_nobody_provides();
    return 0;
}

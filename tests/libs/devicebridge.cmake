# The device bridge for real phones: no phone exists in a test run, so it is bound and subscribed
# the way the program does it, without a device.
if(TARGET talvik_devicebridge_device)
    talvik_add_test(NAME tst_DeviceBridge LABEL libs SOURCES tst_DeviceBridge.cpp LIBS talvik_device_core)
    add_dependencies(tst_DeviceBridge talvik_devicebridge_device talvik_devicebridge_strings)

    # Its tracking of phones, against a usbmuxd daemon the test runs (plist protocol over libplist;
    # the test also reaches libusbmuxd itself to see whether a callback holds its lock).
    pkg_check_modules(FAKE_USBMUXD REQUIRED IMPORTED_TARGET libplist-2.0 libusbmuxd-2.0)
    talvik_add_test(NAME tst_DeviceBridgeTracking LABEL libs
        SOURCES tst_DeviceBridgeTracking.cpp FakeUsbmuxd.h FakeUsbmuxd.cpp
        LIBS talvik_device_core PkgConfig::FAKE_USBMUXD Threads::Threads)
    add_dependencies(tst_DeviceBridgeTracking talvik_devicebridge_device talvik_devicebridge_strings)
endif()

# The device bridge for real phones: no phone exists in a test run, so it is bound and subscribed
# the way the program does it, without a device.
if(TARGET talvik_devicebridge_device)
    talvik_add_test(NAME tst_DeviceBridge LABEL libs SOURCES tst_DeviceBridge.cpp LIBS talvik_device_core)
    add_dependencies(tst_DeviceBridge talvik_devicebridge_device talvik_devicebridge_strings)
endif()

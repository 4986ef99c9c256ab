#pragma once

#include <QString>

struct TAMoblieDeviceFuncModule;
class TAMobileDeviceModule;

// The process-wide device state, kept in this one place.

// The entry table of the module created last; null when none exists.
extern TAMoblieDeviceFuncModule* DeviceFuncTable;

// The module that device notifications reach. Setting it waits for a notification being handled
// to finish, so a module that was replaced or cleared never sees another one.
TAMobileDeviceModule* ActiveDeviceModule();
void SetActiveDeviceModule(TAMobileDeviceModule* module);
// Runs a notification for the active module, holding off SetActiveDeviceModule meanwhile.
template <typename Work>
void WithActiveDeviceModule(Work&& work);

// Shared by the transfer window, its naming dialog and the device events.
extern bool PhoneConnected;
extern bool TransferComplete;
extern QString TransferName;
extern QString RemoteRoot;

namespace device_globals_detail {
void lockActive();
void unlockActive();
TAMobileDeviceModule* activeUnlocked();
}  // namespace device_globals_detail

template <typename Work>
void WithActiveDeviceModule(Work&& work) {
    device_globals_detail::lockActive();
    try {
        if (TAMobileDeviceModule* module = device_globals_detail::activeUnlocked())
            work(module);
    } catch (...) {
        device_globals_detail::unlockActive();
        throw;
    }
    device_globals_detail::unlockActive();
}

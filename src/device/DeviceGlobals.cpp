/*
 * Holds the process-wide device state and guards the active module pointer with one recursive
 * mutex. Because it is recursive, work run under WithActiveDeviceModule can call
 * SetActiveDeviceModule on the same thread without deadlocking.
 */
#include "device/DeviceGlobals.h"

#include <mutex>

TAMoblieDeviceFuncModule* DeviceFuncTable = nullptr;
bool PhoneConnected = false;
bool TransferComplete = false;
QString TransferName;
QString RemoteRoot;

namespace {
std::recursive_mutex activeMutex;
TAMobileDeviceModule* activeModule = nullptr;
}  // namespace

namespace device_globals_detail {
void lockActive() {
    activeMutex.lock();
}
void unlockActive() {
    activeMutex.unlock();
}
TAMobileDeviceModule* activeUnlocked() {
    return activeModule;
}
}  // namespace device_globals_detail

TAMobileDeviceModule* ActiveDeviceModule() {
    std::lock_guard lock(activeMutex);
    return activeModule;
}

void SetActiveDeviceModule(TAMobileDeviceModule* module) {
    std::lock_guard lock(activeMutex);
    activeModule = module;
}

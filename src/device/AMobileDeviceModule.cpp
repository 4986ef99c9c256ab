/*
 * Loads the device and string libraries by full path, binds their entries into a function table
 * published as the global DeviceFuncTable, and subscribes to device notifications. Notifications
 * arrive through a static entry that forwards to the active module, which keeps one device object
 * per key under m_listMutex and raises the connect and disconnect events. InitialModule must run
 * before Subscribe, since Subscribe needs the bound subscribe entry.
 */
#include "device/AMobileDeviceModule.h"

#include "device/AMoblieDevice.h"
#include "device/DeviceGlobals.h"
#include "device/PlatformLibrary.h"

namespace {

// Stores the resolved address even when it is null, so a missing name leaves its entry null and
// the false result stops the caller's chain.
template <typename Function>
bool bindEntry(void* library, const char* name, Function& entry) {
    void* found = PlatformLibrary::resolve(library, name);
    entry = reinterpret_cast<Function>(found);
    return found != nullptr;
}

bool bindDeviceEntries(void* l, TAMoblieDeviceFuncModule& t) {
    // In table order; && stops at the first missing name, so later entries stay unbound.
    return bindEntry(l, "AMDeviceNotificationSubscribe", t.lpf_AMDeviceNotificationSubscribe) &&
           bindEntry(l, "AMDeviceNotificationUnsubscribe", t.lpf_AMDeviceNotificationUnsubscribe) &&
           bindEntry(l, "AMDeviceConnect", t.lpf_AMDeviceConnect) &&
           bindEntry(l, "AMDeviceDisconnect", t.lpf_AMDeviceDisconnect) &&
           bindEntry(l, "AMDeviceIsPaired", t.lpf_AMDeviceIsPaired) &&
           bindEntry(l, "AMDeviceValidatePairing", t.lpf_AMDeviceValidatePairing) &&
           bindEntry(l, "AMDeviceStartSession", t.lpf_AMDeviceStartSession) &&
           bindEntry(l, "AMDeviceStopSession", t.lpf_AMDeviceStopSession) &&
           bindEntry(l, "AMDeviceStartService", t.lpf_AMDeviceStartService) &&
           bindEntry(l, "AMDeviceCopyValue", t.lpf_AMDeviceCopyValue) &&
           bindEntry(l, "AFCConnectionOpen", t.lpf_AFCConnectionOpen) &&
           bindEntry(l, "AFCConnectionClose", t.lpf_AFCConnectionClose) &&
           bindEntry(l, "AFCDirectoryOpen", t.lpf_AFCDirectoryOpen) &&
           bindEntry(l, "AFCDirectoryRead", t.lpf_AFCDirectoryRead) &&
           bindEntry(l, "AFCDirectoryClose", t.lpf_AFCDirectoryClose) &&
           bindEntry(l, "AFCDirectoryCreate", t.lpf_AFCDirectoryCreate) &&
           bindEntry(l, "AFCDeviceInfoOpen", t.lpf_AFCDeviceInfoOpen) &&
           bindEntry(l, "AFCFileInfoOpen", t.lpf_AFCFileInfoOpen) &&
           bindEntry(l, "AFCKeyValueRead", t.lpf_AFCKeyValueRead) &&
           bindEntry(l, "AFCKeyValueClose", t.lpf_AFCKeyValueClose) &&
           bindEntry(l, "AFCRemovePath", t.lpf_AFCRemovePath) &&
           bindEntry(l, "AFCRenamePath", t.lpf_AFCRenamePath) &&
           bindEntry(l, "AFCFileRefOpen", t.lpf_AFCFileRefOpen) &&
           bindEntry(l, "AFCFileRefClose", t.lpf_AFCFileRefClose) &&
           bindEntry(l, "AFCFileRefRead", t.lpf_AFCFileRefRead) &&
           bindEntry(l, "AFCFileRefWrite", t.lpf_AFCFileRefWrite) &&
           bindEntry(l, "AFCFlushData", t.lpf_AFCFlushData) &&
           bindEntry(l, "AFCFileRefSeek", t.lpf_AFCFileRefSeek) &&
           bindEntry(l, "AFCFileRefTell", t.lpf_AFCFileRefTell) &&
           bindEntry(l, "AFCFileRefSetFileSize", t.lpf_AFCFileRefSetFileSize) &&
           bindEntry(l, "AMDeviceTransferApplication", t.lpf_AMDeviceTransferApplication);
}

bool bindStringEntries(void* l, TAMoblieDeviceFuncModule& t) {
    return bindEntry(l, "CFStringCreateWithCString", t.lpf_CFStringCreateWithCString) &&
           bindEntry(l, "CFPropertyListCreateFromXMLData", t.lpf_CFPropertyListCreateFromXMLData) &&
           bindEntry(l, "CFPropertyListCreateXMLData", t.lpf_CFPropertyListCreateXMLData);
}

}  // namespace

TAMobileDeviceModule::TAMobileDeviceModule()
    : FDeviceList(std::make_unique<std::vector<std::pair<QString, std::unique_ptr<TAMoblieDevice>>>>()),
      m_table(std::make_unique<TAMoblieDeviceFuncModule>()) {
    // Publishing the table globally lets streams and device objects reach the entries without a
    // module pointer; the destructor clears it only if it still points here.
    DeviceFuncTable = m_table.get();
}

TAMobileDeviceModule::~TAMobileDeviceModule() {
    // The library announces the end of the subscription for every phone still plugged in (which
    // disconnects it quietly) and calls back no more once this returns.
    if (p_AMDeviceNotification && m_table->lpf_AMDeviceNotificationUnsubscribe)
        m_table->lpf_AMDeviceNotificationUnsubscribe(p_AMDeviceNotification);
    p_AMDeviceNotification = nullptr;
    // Clears the active module only when it is this one, so another module that took over keeps
    // its place.
    if (ActiveDeviceModule() == this)
        SetActiveDeviceModule(nullptr);
    {
        std::lock_guard lock(m_listMutex);
        // Devices are destroyed one by one under the lock before the list is dropped; afterwards
        // GetDevice returns nullptr and GetCount returns 0.
        for (auto& entry : *FDeviceList)
            entry.second.reset();
        FDeviceList.reset();
    }
    if (DeviceFuncTable == m_table.get())
        DeviceFuncTable = nullptr;
    m_table.reset();
}

bool TAMobileDeviceModule::InitialModule() {
    // All ones marks the error code as not set by a library call; InitialModule itself never
    // changes it again.
    FLastErrCode = 0xFFFFFFFFu;
    const QString base = PlatformLibrary::commonProgramFiles();
    // Each library is loaded by its full path and neither needs the other at load time, so no
    // library search folder has to be set on this platform.
    const QString supportFolder = base + QStringLiteral("/Apple/Apple Application Support/");
    const QString deviceFolder = base + QStringLiteral("/Apple/Mobile Device Support/");

    hiTunesMobileDeviceModule =
        PlatformLibrary::load(deviceFolder + PlatformLibrary::fileName(QStringLiteral("iTunesMobileDevice")));
    if (!hiTunesMobileDeviceModule)
        return false;
    bool complete = bindDeviceEntries(hiTunesMobileDeviceModule, *m_table);
    // On a missing entry the device library is released, but loading continues so the string
    // library is still tried; complete carries the failure into the result.
    if (!complete) {
        PlatformLibrary::release(hiTunesMobileDeviceModule);
        hiTunesMobileDeviceModule = nullptr;
    }

    hCoreFoundationModule =
        PlatformLibrary::load(supportFolder + PlatformLibrary::fileName(QStringLiteral("CoreFoundation")));
    if (!hCoreFoundationModule)
        return false;
    if (!bindStringEntries(hCoreFoundationModule, *m_table)) {
        PlatformLibrary::release(hCoreFoundationModule);
        hCoreFoundationModule = nullptr;
        complete = false;
    }
    // True only when both libraries loaded and every entry of both bound.
    return complete && hiTunesMobileDeviceModule && hCoreFoundationModule;
}

bool TAMobileDeviceModule::Subscribe() {
    // Without the subscribe entry no library call happens and FLastErrCode keeps its value.
    if (!m_table->lpf_AMDeviceNotificationSubscribe)
        return false;
    // The library writes the notification handle into p_AMDeviceNotification, which the destructor
    // passes to unsubscribe.
    const quint32 result = m_table->lpf_AMDeviceNotificationSubscribe(
        &TAMobileDeviceModule::NotificationEntry, 0, 0, 0, &p_AMDeviceNotification);
    FLastErrCode = result;
    return result == 0;
}

TAMoblieDevice* TAMobileDeviceModule::GetDevice(int index) const {
    std::lock_guard lock(m_listMutex);
    // A list already dropped by the destructor, or an index outside 0 to size-1, gives nullptr.
    if (!FDeviceList || index < 0 || index >= static_cast<int>(FDeviceList->size()))
        return nullptr;
    return (*FDeviceList)[static_cast<std::size_t>(index)].second.get();
}

int TAMobileDeviceModule::GetCount() const {
    std::lock_guard lock(m_listMutex);
    return FDeviceList ? static_cast<int>(FDeviceList->size()) : 0;
}

QString TAMobileDeviceModule::DeviceKey(const am_device* device) {
    // Each id is padded to eight hex digits, so device_id 0x1A and product_id 0x12A8 give
    // "0000001A000012A8".
    return QStringLiteral("%1%2")
        .arg(device->device_id, 8, 16, QLatin1Char('0'))
        .arg(device->product_id, 8, 16, QLatin1Char('0'))
        .toUpper();
}

void TAMobileDeviceModule::NotificationEntry(am_device_notification_callback_info* info) {
    if (!info)
        return;
    // The library calls this static entry because it carries no object pointer; the call is
    // forwarded to the module that WithActiveDeviceModule supplies.
    WithActiveDeviceModule([info](TAMobileDeviceModule* module) { module->DoNotification(info); });
}

void TAMobileDeviceModule::DoNotification(const am_device_notification_callback_info* info) {
    {
        // The lock covers only the check and is released before dispatch, because the handlers
        // take the same non-recursive mutex through find and the append.
        std::lock_guard lock(m_listMutex);
        if (!FDeviceList || !info->dev)
            return;
    }
    switch (info->msg) {
        case ADNCI_MSG_CONNECTED:
            DoDeviceConnect(info->dev);
            break;
        case ADNCI_MSG_DISCONNECTED:
            DoDeviceDisconnect(info->dev);
            break;
        case ADNCI_MSG_UNSUBSCRIBED:
            DoDeviceUnsubscribe(info->dev);
            break;
        default:
            break;
    }
}

TAMoblieDevice* TAMobileDeviceModule::find(const QString& key) const {
    std::lock_guard lock(m_listMutex);
    // Linear search by key; since each key is added once, the first match is the only one.
    for (const auto& entry : *FDeviceList)
        if (entry.first == key)
            return entry.second.get();
    return nullptr;
}

void TAMobileDeviceModule::DoDeviceConnect(am_device* device) {
    const QString key = DeviceKey(device);
    TAMoblieDevice* object = find(key);
    // A phone seen before keeps its object and list position: its device pointer is replaced and
    // the reconnect flag set, so its next Connect starts from cleared handles.
    if (object) {
        object->setDevice(device);
        object->setReConnect(true);
    } else {
        // The object is built outside the lock, which is taken only for the append after find has
        // released it.
        auto created = std::make_unique<TAMoblieDevice>(device);
        object = created.get();
        std::lock_guard lock(m_listMutex);
        FDeviceList->emplace_back(key, std::move(created));
    }
    // The event runs on the notification thread with the list lock not held.
    if (OnDeviceConnect)
        OnDeviceConnect(this, object);
}

void TAMobileDeviceModule::DoDeviceDisconnect(am_device* device) {
    // A disconnect for an unknown key is ignored; a known object stays in the list for a later
    // reconnect.
    TAMoblieDevice* object = find(DeviceKey(device));
    if (!object)
        return;
    object->DisConnect();
    if (OnDeviceDisconnect)
        OnDeviceDisconnect(this, object);
}

void TAMobileDeviceModule::DoDeviceUnsubscribe(am_device* device) {
    // Unsubscribing only disconnects the object and raises no event.
    if (TAMoblieDevice* object = find(DeviceKey(device)))
        object->DisConnect();
}

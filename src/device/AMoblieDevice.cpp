/*
 * Wraps one phone: Connect walks the library's connect, pairing, session and service steps and
 * opens the file-service connection that the path operations use, and DisConnect ends the session.
 * Every state read and operation takes the recursive mutex, so public methods can call one another
 * while holding it. Paths for listing, creating, removing directories and renaming are resolved
 * against FCurrentDirectory by FillPath, while file info, Exists and DeleteFile pass the path
 * unchanged. File metadata comes back as "key=value" lines that valueOf and the size and kind
 * readers search.
 */
#include "device/AMoblieDevice.h"

#include "device/AMoblieDeviceFuncModule.h"
#include "device/DeviceGlobals.h"

#include <algorithm>

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
// The table, when its device entries are bound (they are bound in order, the last one last).
TAMoblieDeviceFuncModule* table() {
    TAMoblieDeviceFuncModule* t = DeviceFuncTable;
    return t && t->lpf_AMDeviceTransferApplication ? t : nullptr;
}
}  // namespace

TAMoblieDevice::TAMoblieDevice(am_device* device) : FDevice(device) {}

bool TAMoblieDevice::ReConnect() const {
    Lock lock(m_mutex);
    return FReConnect;
}
void TAMoblieDevice::setReConnect(bool value) {
    Lock lock(m_mutex);
    FReConnect = value;
}
am_device* TAMoblieDevice::Device() const {
    Lock lock(m_mutex);
    return FDevice;
}
void TAMoblieDevice::setDevice(am_device* device) {
    Lock lock(m_mutex);
    FDevice = device;
}
TDeviceDetailInfo TAMoblieDevice::DeviceDetailInfo() const {
    Lock lock(m_mutex);
    return FDeviceDetailInfo;
}
quint32 TAMoblieDevice::LastErrCode() const {
    Lock lock(m_mutex);
    return FLastErrCode;
}
TJailBreakedStatus TAMoblieDevice::JailBreakedStatus() const {
    Lock lock(m_mutex);
    return FJailBreakedStatus;
}
bool TAMoblieDevice::Connected() const {
    Lock lock(m_mutex);
    return FIsConnect;
}
QString TAMoblieDevice::CurrentDirectory() const {
    Lock lock(m_mutex);
    return FCurrentDirectory;
}
void TAMoblieDevice::setCurrentDirectory(const QString& directory) {
    Lock lock(m_mutex);
    FCurrentDirectory = directory;
}
am_service* TAMoblieDevice::AFCHandle() const {
    Lock lock(m_mutex);
    return FAFCHandle;
}
afc_connection* TAMoblieDevice::AFConnection() const {
    Lock lock(m_mutex);
    return FAFConnection;
}

CFStringRef TAMoblieDevice::name(const char* text) const {
    TAMoblieDeviceFuncModule* t = table();
    // table() checks only the device entries, so the string entry is tested here; a missing one
    // gives nullptr.
    return t && t->lpf_CFStringCreateWithCString ? t->lpf_CFStringCreateWithCString(nullptr, text, 0)
                                                 : nullptr;
}

bool TAMoblieDevice::Connect() {
    Lock lock(m_mutex);
    TAMoblieDeviceFuncModule* t = table();
    // Every failure path clears both handles and returns false; FIsConnect is already false by
    // then.
    auto fail = [this] {
        FAFCHandle = nullptr;
        FAFConnection = nullptr;
        return false;
    };
    // A reconnected phone drops the handles of its earlier connection before anything else.
    if (FReConnect) {
        FAFCHandle = nullptr;
        FAFConnection = nullptr;
    }
    FIsConnect = false;
    if (!t)
        return fail();

    // Each step's result is kept in FLastErrCode, so after a failure it holds the failing step's
    // code. The steps test results differently: connect and start-session fail only on 1,
    // is-paired fails on 0, validate-pairing fails on any nonzero.
    quint32 r = t->lpf_AMDeviceConnect(FDevice);
    FLastErrCode = r;
    if (r == 1)
        return fail();
    r = t->lpf_AMDeviceIsPaired(FDevice);
    FLastErrCode = r;
    if (r == 0) {
        // Failures after the connect step disconnect the phone, and a failure after the session
        // started also stops it first.
        t->lpf_AMDeviceDisconnect(FDevice);
        return fail();
    }
    r = t->lpf_AMDeviceValidatePairing(FDevice);
    FLastErrCode = r;
    if (r != 0) {
        t->lpf_AMDeviceDisconnect(FDevice);
        return fail();
    }
    r = t->lpf_AMDeviceStartSession(FDevice);
    FLastErrCode = r;
    if (r == 1) {
        t->lpf_AMDeviceDisconnect(FDevice);
        return fail();
    }
    // The "com.apple.afc2" service is tried first and success sets jbsTrue; otherwise
    // "com.apple.afc" is tried and success there sets jbsFalse.
    r = t->lpf_AMDeviceStartService(FDevice, name("com.apple.afc2"), &FAFCHandle, nullptr);
    FLastErrCode = r;
    if (r == 0) {
        FJailBreakedStatus = jbsTrue;
    } else {
        r = t->lpf_AMDeviceStartService(FDevice, name("com.apple.afc"), &FAFCHandle, nullptr);
        FLastErrCode = r;
        if (r != 0) {
            t->lpf_AMDeviceStopSession(FDevice);
            t->lpf_AMDeviceDisconnect(FDevice);
            return fail();
        }
        FJailBreakedStatus = jbsFalse;
    }
    // FIsConnect follows only the connection-open result, and the detail info is read either way;
    // without a connection each value comes back empty.
    r = t->lpf_AFCConnectionOpen(FAFCHandle, 0, &FAFConnection);
    FLastErrCode = r;
    FIsConnect = r == 0;
    ReadDeviceDetailInfo();
    return FIsConnect;
}

bool TAMoblieDevice::DisConnect() {
    Lock lock(m_mutex);
    // An object that is not connected reports success without any library call.
    if (!FIsConnect)
        return true;
    TAMoblieDeviceFuncModule* t = table();
    if (!t)
        return false;
    // FLastErrCode ends with the disconnect result; the stop-session result is overwritten.
    FLastErrCode = t->lpf_AMDeviceStopSession(FDevice);
    FLastErrCode = t->lpf_AMDeviceDisconnect(FDevice);
    FAFCHandle = nullptr;
    FAFConnection = nullptr;
    FIsConnect = false;
    return true;
}

QString TAMoblieDevice::GetAMDeviceCopyValue(am_device* device, const QString& Value) {
    Lock lock(m_mutex);
    TAMoblieDeviceFuncModule* t = table();
    // Not connected, or no table, gives an empty string without a library call.
    if (!FIsConnect || !t)
        return {};
    const QByteArray key = Value.toUtf8();
    CFStringRef v = t->lpf_AMDeviceCopyValue(device, nullptr, name(key.constData()));
    if (!v)
        return {};
    // Reads the text straight from the returned string object's memory: a length byte at
    // kStringLengthOffset and that many UTF-8 bytes from kStringTextOffset.
    const auto* bytes = static_cast<const unsigned char*>(v);
    const int length = bytes[device_abi::kStringLengthOffset];
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes + device_abi::kStringTextOffset), length);
}

void TAMoblieDevice::ReadDeviceDetailInfo() {
    TDeviceDetailInfo& i = FDeviceDetailInfo;
    // Each key is a separate library call; a key the phone does not give becomes an empty string.
    auto read = [this](const char* key) { return GetAMDeviceCopyValue(FDevice, QLatin1String(key)); };
    i.DeviceName = read("DeviceName");
    i.DeviceClass = read("DeviceClass");
    i.ProductType = read("ProductType");
    i.ProductVersion = read("ProductVersion");
    i.UDID = read("UniqueDeviceID");
    i.SerialNumber = read("SerialNumber");
    i.ActivationState = read("ActivationState");
    i.BasebandVersion = read("BasebandVersion");
    i.BuildVersion = read("BuildVersion");
    i.FirmwareVersion = read("FirmwareVersion");
    i.IMEI = read("InternationalMobileEquipmentIdentity");
    i.ICCID = read("IntegratedCircuitCardIdentity");
    i.IMSI = read("InternationalMobileSubscriberIdentity");
    i.ModelNumber = read("ModelNumber");
    i.PhoneNumber = read("PhoneNumber");
    i.SIMStatus = read("SIMStatus");
}

QString TAMoblieDevice::FillPath(const QString& Path1, const QString& Path2) {
    const QString root = QStringLiteral("/");
    // A blank part counts as the root.
    const QString p1 = Path1.trimmed().isEmpty() ? root : Path1;
    const QString p2 = Path2.trimmed().isEmpty() ? root : Path2;
    QString joined;
    // An absolute Path2 replaces Path1; otherwise Path1, made absolute, goes before it. Empty
    // parts and "." are dropped and ".." removes the last kept part without going above the root:
    // ("/var/mobile", "../../../x") gives "/x", and ("a", "b/./c") gives "/a/b/c".
    if (p2.startsWith(QLatin1Char('/')))
        joined = p2;
    else if (p1.startsWith(QLatin1Char('/')))
        joined = p1 + root + p2;
    else
        joined = root + p1 + root + p2;
    QStringList taken;
    for (const QString& part : joined.split(QLatin1Char('/'))) {
        if (part == QLatin1String("..")) {
            if (!taken.isEmpty())
                taken.removeLast();
        } else if (!part.isEmpty() && part != QLatin1String(".")) {
            taken.append(part);
        }
    }
    return root + taken.join(QLatin1Char('/'));
}

void TAMoblieDevice::list(const QString& Path, QStringList& Dest, bool directories) {
    Lock lock(m_mutex);
    TAMoblieDeviceFuncModule* t = table();
    if (!FIsConnect || !t)
        return;
    // Each entry is tested with IsDirectory on its full path, one file-info call per entry.
    const QString dir = FillPath(FCurrentDirectory, Path);
    const QByteArray dirUtf8 = dir.toUtf8();
    afc_directory* handle = nullptr;
    quint32 r = t->lpf_AFCDirectoryOpen(FAFConnection, dirUtf8.constData(), &handle);
    FLastErrCode = r;
    if (r != 0)
        return;
    for (;;) {
        char* entry = nullptr;
        r = t->lpf_AFCDirectoryRead(FAFConnection, handle, &entry);
        FLastErrCode = r;
        // Reading stops at the first error or when the library returns no name; "." and ".." are
        // never listed.
        if (r != 0 || !entry)
            break;
        const QString entryName = QString::fromUtf8(entry);
        if (entryName == QLatin1String(".") || entryName == QLatin1String(".."))
            continue;
        if (IsDirectory(FillPath(dir, entryName)) == directories)
            Dest.append(entryName);
    }
    // The close result replaces the last read result in FLastErrCode.
    FLastErrCode = t->lpf_AFCDirectoryClose(FAFConnection, handle);
}

void TAMoblieDevice::GetDirectories(const QString& Path, QStringList& Dest) {
    list(Path, Dest, true);
}

void TAMoblieDevice::GetFiles(const QString& Path, QStringList& Dest) {
    list(Path, Dest, false);
}

// Returns the text after the first "name=" line; a missing name and an empty value both give an
// empty string.
QString TAMoblieDevice::valueOf(const QStringList& list, const QString& name) {
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : list)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

void TAMoblieDevice::GetKeyValueMap(afc_dictionary* dict, QStringList& Dest) {
    Lock lock(m_mutex);
    TAMoblieDeviceFuncModule* t = table();
    if (!dict || !t)
        return;
    // Keys merge into Dest: an existing "key=" line is replaced, a new key is appended, and an
    // empty value removes the key's line, so lines from earlier calls can survive.
    for (;;) {
        char* key = nullptr;
        char* value = nullptr;
        // Stops at the first error or null key or value; the dictionary is closed afterwards
        // either way.
        if (t->lpf_AFCKeyValueRead(dict, &key, &value) != 0 || !key || !value)
            break;
        const QString k = QString::fromUtf8(key);
        const QString v = QString::fromUtf8(value);
        const QString prefix = k + QLatin1Char('=');
        auto existing = std::find_if(Dest.begin(), Dest.end(),
                                     [&prefix](const QString& line) { return line.startsWith(prefix); });
        if (v.isEmpty()) {
            if (existing != Dest.end())
                Dest.erase(existing);
        } else if (existing != Dest.end()) {
            *existing = prefix + v;
        } else {
            Dest.append(prefix + v);
        }
    }
    t->lpf_AFCKeyValueClose(dict);
}

void TAMoblieDevice::GetFileInfo(const QString& Path, QStringList& Dest) {
    Lock lock(m_mutex);
    TAMoblieDeviceFuncModule* t = table();
    if (!t)
        return;
    const QByteArray path = Path.toUtf8();
    afc_dictionary* dict = nullptr;
    // Path goes to the library as given, without FillPath; on failure Dest is left unchanged.
    if (t->lpf_AFCFileInfoOpen(FAFConnection, path.constData(), &dict) == 0 && dict)
        GetKeyValueMap(dict, Dest);
}

bool TAMoblieDevice::sizeAndKind(const QString& Path, QString& size, QString& kind) {
    QStringList pairs;
    GetFileInfo(Path, pairs);
    size = valueOf(pairs, QStringLiteral("st_size")).trimmed();
    kind = valueOf(pairs, QStringLiteral("st_ifmt")).trimmed();
    // True when any key was read; size and kind are trimmed and empty when missing.
    return !pairs.isEmpty();
}

void TAMoblieDevice::GetFileInfo(const QString& Path, qint32& Size, bool& IsDirectory) {
    Lock lock(m_mutex);
    IsDirectory = false;
    QString size, kind;
    sizeAndKind(Path, size, kind);
    bool ok = false;
    // A size that does not parse as a 32-bit int gives 0.
    Size = size.toInt(&ok);
    if (!ok)
        Size = 0;
    if (kind == QLatin1String("S_IFDIR")) {
        IsDirectory = true;
    } else if (kind == QLatin1String("S_IFLNK")) {
        TAMoblieDeviceFuncModule* t = table();
        const QByteArray path = Path.toUtf8();
        afc_directory* dir = nullptr;
        if (t && t->lpf_AFCDirectoryOpen(FAFConnection, path.constData(), &dir) == 0) {
            IsDirectory = true;
            t->lpf_AFCDirectoryClose(FAFConnection, dir);
        }
    }
}

bool TAMoblieDevice::IsDirectory(const QString& Path) {
    qint32 size = 0;
    bool directory = false;
    GetFileInfo(Path, size, directory);
    return directory;
}

qint32 TAMoblieDevice::GetFileSize(const QString& Path) {
    qint32 size = 0;
    bool directory = false;
    GetFileInfo(Path, size, directory);
    return size;
}

qint64 TAMoblieDevice::GetFileSize64(const QString& Path) {
    Lock lock(m_mutex);
    QString size, kind;
    sizeAndKind(Path, size, kind);
    bool ok = false;
    const qint64 value = size.toLongLong(&ok);
    // Non-numeric, zero or negative sizes give 0.
    return ok && value > 0 ? value : 0;
}

QString TAMoblieDevice::Get_st_ifmt(const QString& Path) {
    QStringList pairs;
    GetFileInfo(Path, pairs);
    return valueOf(pairs, QStringLiteral("st_ifmt"));
}

int TAMoblieDevice::GetFileType(const QString& Path) {
    // Kinds map to 1 through 8 in this array's order, S_IFREG to 1 and S_IFSOCK to 8; any other or
    // missing kind gives 9.
    static const char* const kinds[] = {"S_IFREG", "S_IFDIR", "S_IFBLK", "S_IFCHR",
                                        "S_IFIFO", "S_IFLNK", "S_IFMT",  "S_IFSOCK"};
    const QString kind = Get_st_ifmt(Path).trimmed();
    for (int i = 0; i < 8; ++i)
        if (kind == QLatin1String(kinds[i]))
            return i + 1;
    return 9;
}

bool TAMoblieDevice::Exists(const QString& Path) {
    Lock lock(m_mutex);
    TAMoblieDeviceFuncModule* t = table();
    if (!t)
        return false;
    const QByteArray path = Path.toUtf8();
    afc_dictionary* dict = nullptr;
    const quint32 r = t->lpf_AFCFileInfoOpen(FAFConnection, path.constData(), &dict);
    FLastErrCode = r;
    // Existence means the file-info call succeeded; the returned dictionary is closed unread.
    if (r != 0)
        return false;
    if (dict)
        t->lpf_AFCKeyValueClose(dict);
    return true;
}

bool TAMoblieDevice::CreateDirectory(const QString& Path) {
    Lock lock(m_mutex);
    TAMoblieDeviceFuncModule* t = table();
    const QByteArray path = FillPath(FCurrentDirectory, Path).toUtf8();
    return t && t->lpf_AFCDirectoryCreate(FAFConnection, path.constData()) == 0;
}

bool TAMoblieDevice::DeleteDirectory(const QString& Path) {
    Lock lock(m_mutex);
    TAMoblieDeviceFuncModule* t = table();
    const QString p = FillPath(FCurrentDirectory, Path);
    // Refuses when the resolved path is not a directory; removal itself is a single library call.
    if (!t || !IsDirectory(p))
        return false;
    const QByteArray path = p.toUtf8();
    const quint32 r = t->lpf_AFCRemovePath(FAFConnection, path.constData());
    FLastErrCode = r;
    return r == 0;
}

bool TAMoblieDevice::DeleteDirectory(const QString& Path, bool Recursive) {
    if (!Recursive)
        return DeleteDirectory(Path);
    // The recursive form returns true whatever the individual deletions do, and does nothing for a
    // non-directory.
    Lock lock(m_mutex);
    const QString p = FillPath(FCurrentDirectory, Path);
    if (IsDirectory(p))
        DeleteTree(p);
    return true;
}

// Deletes the files first, then each subdirectory depth first, then the emptied directory itself.
void TAMoblieDevice::DeleteTree(const QString& p) {
    const QString f = FillPath(FCurrentDirectory, p);
    QStringList files;
    GetFiles(f, files);
    for (const QString& name : files)
        DeleteFile(f + QLatin1Char('/') + name);
    QStringList directories;
    GetDirectories(f, directories);
    for (const QString& name : directories)
        DeleteTree(f + QLatin1Char('/') + name);
    DeleteDirectory(p);
}

bool TAMoblieDevice::DeleteFile(const QString& Path) {
    Lock lock(m_mutex);
    TAMoblieDeviceFuncModule* t = table();
    // Path is used unchanged; a path whose info cannot be read is not deleted.
    if (!t || !Exists(Path))
        return false;
    const QByteArray path = Path.toUtf8();
    const quint32 r = t->lpf_AFCRemovePath(FAFConnection, path.constData());
    FLastErrCode = r;
    return r == 0;
}

bool TAMoblieDevice::Rename(const QString& SourceName, const QString& DestName) {
    Lock lock(m_mutex);
    TAMoblieDeviceFuncModule* t = table();
    if (!t)
        return false;
    // Both names are resolved against the current directory before the rename.
    const QByteArray source = FillPath(FCurrentDirectory, SourceName).toUtf8();
    const QByteArray dest = FillPath(FCurrentDirectory, DestName).toUtf8();
    const quint32 r = t->lpf_AFCRenamePath(FAFConnection, source.constData(), dest.constData());
    FLastErrCode = r;
    return r == 0;
}

QString TAMoblieDevice::GetDirectoryRoot(const QString&) const {
    return QStringLiteral("/");
}

QString TAMoblieDevice::GetDeviceInfo() {
    Lock lock(m_mutex);
    TAMoblieDeviceFuncModule* t = table();
    if (!t)
        return {};
    afc_dictionary* dict = nullptr;
    if (t->lpf_AFCDeviceInfoOpen(FAFConnection, &dict) != 0 || !dict)
        return {};
    QStringList pairs;
    GetKeyValueMap(dict, pairs);
    QString text;
    // Each key=value line ends with CR LF in the returned text; a failed open gives an empty
    // string.
    for (const QString& line : pairs)
        text += line + QStringLiteral("\r\n");
    return text;
}

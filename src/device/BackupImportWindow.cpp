/*
 * Lists the phone backups found in the backup root and in folders the user picked, runs the backup
 * tool for a plugged-in phone, and imports a chosen backup into a named folder of the transfer
 * store. An import asks for a name, and a password when the backup is encrypted, then runs
 * BackupImport on m_importJob's thread. Its log lines and progress are posted back to this window
 * while a local event loop waits for the job's finished outcome. Making a backup waits the same
 * way on a nested QEventLoop and, on success, goes straight on to import the new backup. m_working
 * keeps a second import or backup from starting while one runs, and m_cancelWork lets Cancel reach
 * the backup tool.
 */
#include "device/BackupImportWindow.h"

#include "backup/BackupCipher.h"
#include "backup/BackupMaker.h"
#include "base/BackgroundJob.h"
#include "base/Dialogs.h"
#include "device/BackupPasswordDialog.h"
#include "device/DeviceGlobals.h"
#include "device/DeviceTransfer.h"
#include "device/LogIcons.h"
#include "device/NamingDialog.h"
#include "uikit/AppContext.h"
#include "uikit/BusyWindow.h"
#include "uikit/LabelLook.h"
#include "uikit/WindowOpener.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <climits>
#include <memory>
#include <optional>

namespace {
// Skipped shares the failure icon, and Incomplete and Cancelled share the warning icon; the return
// after the switch covers a value outside the enumerators.
int iconOf(BackupImport::LogKind kind) {
    switch (kind) {
        case BackupImport::LogKind::Info:
            return DeviceTransfer::IconInfo;
        case BackupImport::LogKind::FileCopied:
            return DeviceTransfer::IconFileCopied;
        case BackupImport::LogKind::FileFailed:
        case BackupImport::LogKind::Skipped:
            return DeviceTransfer::IconFileFailed;
        case BackupImport::LogKind::Done:
            return DeviceTransfer::IconDone;
        case BackupImport::LogKind::Incomplete:
        case BackupImport::LogKind::Cancelled:
            return DeviceTransfer::IconWarning;
    }
    return DeviceTransfer::IconInfo;
}

// Divides by 1 << 20 (1048576) and keeps one decimal, so 3145728 bytes gives "3.0".
QString megabytes(qint64 bytes) {
    return QString::number(static_cast<double>(bytes) / (1 << 20), 'f', 1);
}
}  // namespace

BackupImportWindow::BackupImportWindow(AppContext& context, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_context(context),
      m_body(new QWidget(this)),
      m_intro(new QLabel(
          QStringLiteral("手机不用越狱：用 iTunes、“访达”或本程序给手机做一个电脑备份，再从备份导入"
                         "聊天记录。加密的备份在导入时需要输入备份密码。"),
          m_body)),
      m_list(new QTreeWidget(m_body)),
      m_pickButton(new QPushButton(QStringLiteral("选择备份文件夹..."), m_body)),
      m_makeButton(new QPushButton(QStringLiteral("备份连接的手机"), m_body)),
      m_importButton(new QPushButton(QStringLiteral("导入选中的备份"), m_body)),
      m_cancelButton(new QPushButton(QStringLiteral("取消"), this)),
      m_progress(new QProgressBar(this)),
      m_progressLabel(new QLabel(this)),
      m_log(new QListWidget(this)) {
    setObjectName(QStringLiteral("BackupImportWindow"));
    setWindowTitle(QStringLiteral("从电脑备份导入"));
    setFixedSize(604, 420);

    m_body->setGeometry(0, 0, 604, 226);
    m_intro->setGeometry(10, 6, 584, 36);
    m_intro->setWordWrap(true);
    setTextColor(m_intro, Qt::gray);
    m_list->setGeometry(10, 44, 584, 136);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({QStringLiteral("设备名称"), QStringLiteral("备份时间"), QStringLiteral("加密"),
                             QStringLiteral("位置")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->resizeSection(0, 150);
    m_list->header()->resizeSection(1, 120);
    m_list->header()->resizeSection(2, 40);
    m_pickButton->setGeometry(10, 188, 130, 30);
    m_makeButton->setGeometry(150, 188, 130, 30);
    m_importButton->setGeometry(464, 188, 130, 30);
    m_importButton->setDefault(true);

    m_progress->setGeometry(10, 232, 484, 14);
    m_progress->setTextVisible(false);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: #3CB371; }"));
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_cancelButton->setGeometry(504, 228, 90, 26);
    m_cancelButton->setEnabled(false);
    m_progressLabel->setGeometry(10, 250, 584, 18);
    setTextColor(m_progressLabel, Qt::gray);
    m_log->setGeometry(0, 272, 604, 148);
    m_log->setIconSize(QSize(16, 16));
    m_log->setEditTriggers(QAbstractItemView::NoEditTriggers);

    connect(m_pickButton, &QPushButton::clicked, this, &BackupImportWindow::pickFolderClick);
    connect(m_makeButton, &QPushButton::clicked, this, &BackupImportWindow::makeBackupClick);
    connect(m_importButton, &QPushButton::clicked, this, &BackupImportWindow::importClick);
    connect(m_cancelButton, &QPushButton::clicked, this, &BackupImportWindow::cancelClick);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &BackupImportWindow::importClick);
    // Fills the list before the stale-folder cleanup, so the first backup is already selected when
    // the window opens.
    refreshList();
    // An import whose process died left its half-made folder, decrypted files and all.
    for (const QString& name : BackupImport::removeStaleFolders(m_context.transferStore))
        AddLog(QStringLiteral("已删除之前中断的导入留下的目录：%1").arg(name),
               iconOf(BackupImport::LogKind::Info));
}

BackupImportWindow::~BackupImportWindow() {
    // Before any member goes: the import's queued calls reach this window's widgets.
    m_importJob.stop();
    // Only set while makeBackupClick waits for the backup tool, so it stops the tool if the window
    // is destroyed during that wait.
    if (m_cancelWork)
        m_cancelWork();
}

// Takes the parent directory of the transfer store, so "/data/store" gives "/data/WxBackups".
QString BackupImportWindow::backupRoot(const QString& transferStore) {
    return QFileInfo(transferStore).absolutePath() + QStringLiteral("/WxBackups");
}

void BackupImportWindow::AddLog(const QString& text, int icon) {
    auto* item = new QListWidgetItem(LogIcons::icon(icon), DeviceTransfer::logLine(text));
    m_log->addItem(item);
    // Keeps the newest line in view as the import or backup adds lines.
    m_log->scrollToItem(item);
}

void BackupImportWindow::refreshList() {
    m_backups = BackupInfo::find(backupRoot(m_context.transferStore));
    // Backups from picked folders come after those in the backup root, and a folder already listed
    // is skipped, so the same backup never shows twice.
    for (const QString& folder : m_pickedFolders)
        for (const BackupInfo& info : BackupInfo::find(folder))
            if (std::none_of(m_backups.cbegin(), m_backups.cend(),
                             [&](const BackupInfo& known) { return known.folder == info.folder; }))
                m_backups.append(info);
    m_list->clear();
    for (const BackupInfo& info : m_backups) {
        auto* item = new QTreeWidgetItem(
            m_list, {info.deviceName.isEmpty() ? QStringLiteral("iPhone") : info.deviceName,
                     info.date.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                     info.encrypted ? QStringLiteral("是") : QStringLiteral("否"),
                     QDir::toNativeSeparators(info.folder)});
        item->setToolTip(3, info.folder);
    }
    // Selects the first row so Import works without a click; an empty list leaves no selection and
    // importClick warns.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

void BackupImportWindow::pickFolderClick() {
    // The chooser starts in the last picked folder; with none picked, value(-1) gives an empty
    // string.
    const QString folder = m_context.dialogs.browseFolder(this, QStringLiteral("请选择手机备份所在的文件夹"),
                                                          m_pickedFolders.value(m_pickedFolders.size() - 1));
    if (folder.isEmpty())
        return;
    // A folder without a backup is refused before it is remembered, so m_pickedFolders only holds
    // folders that held one when picked.
    if (BackupInfo::find(folder).isEmpty()) {
        m_context.dialogs.warning(this, QStringLiteral("这个文件夹里没有找到手机备份（Manifest.db）！"));
        return;
    }
    if (!m_pickedFolders.contains(folder))
        m_pickedFolders.append(folder);
    refreshList();
    // After the refresh, selects the first backup found inside the picked folder, matched by path
    // prefix.
    for (int row = 0; row < m_backups.size(); ++row)
        if (m_backups.at(row).folder.startsWith(folder)) {
            m_list->setCurrentItem(m_list->topLevelItem(row));
            break;
        }
}

void BackupImportWindow::importClick() {
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    // Nested event loops keep taking clicks and double-clicks during a run, so this guard stops a
    // second import from starting.
    if (m_working)
        return;
    if (row < 0 || row >= m_backups.size()) {
        m_context.dialogs.warning(this, QStringLiteral("请先选择一个备份！"));
        return;
    }
    importBackup(m_backups.at(row));
}

void BackupImportWindow::cancelClick() {
    m_importJob.requestStop();
    if (m_cancelWork)
        m_cancelWork();
}

// m_working is the re-entry guard for importClick and makeBackupClick; Cancel is enabled only
// while work runs.
void BackupImportWindow::setWorking(bool working) {
    m_working = working;
    m_cancelButton->setEnabled(working);
}

void BackupImportWindow::showProgress(const BackupImport::Progress& progress) {
    // The bar counts in int: large sizes are shown in coarser units.
    int shift = 0;
    // The shift grows until the total fits in int; for 5 GiB (5368709120 bytes) it stops at 2, so
    // the maximum is 1342177280 and each step is 4 bytes.
    while ((progress.bytesTotal >> shift) > INT_MAX)
        ++shift;
    // A maximum of at least 1 keeps a zero-byte total from giving an empty range.
    m_progress->setMaximum(static_cast<int>(std::max<qint64>(progress.bytesTotal >> shift, 1)));
    // bytesDone is clamped to bytesTotal so the value never passes the maximum.
    m_progress->setValue(static_cast<int>(std::min(progress.bytesDone, progress.bytesTotal) >> shift));
    m_progressLabel->setText(QStringLiteral("文件 %1 / %2，%3 MB / %4 MB")
                                 .arg(progress.filesDone)
                                 .arg(progress.filesTotal)
                                 .arg(megabytes(progress.bytesDone), megabytes(progress.bytesTotal)));
}

void BackupImportWindow::importBackup(const BackupInfo& backup) {
    // The name comes back through the global TransferName, cleared first so a closed dialog reads
    // as empty and the import stops.
    TransferName.clear();
    {
        TForm15 dialog(m_context.transferStore, m_context.dialogs, this);
        dialog.setRefuseExisting(true);
        dialog.exec();
    }
    const QString name = TransferName;
    if (name.isEmpty())
        return;
    QByteArray password;
    if (backup.encrypted) {
        BackupPasswordDialog dialog(
            backup.deviceName.isEmpty() ? QStringLiteral("iPhone") : backup.deviceName, this);
        if (!dialog.ask(&password))
            return;
    }
    QDir().mkpath(m_context.transferStore);
    const QString target = m_context.transferStore + QLatin1Char('/') + name;

    setWorking(true);
    // The import runs on the job's thread; its log lines and progress come back queued, and this
    // window's event loop runs meanwhile, so it repaints and takes a cancel at once.
    auto secret = std::make_shared<QByteArray>(std::move(password));
    auto result = std::make_shared<BackupImport::Result>();
    std::optional<BackgroundJob::Outcome> outcome;
    // Connected before start, so an outcome reported at once is not missed; the lambda writes a
    // local that the wait loop below checks.
    const QMetaObject::Connection ended =
        connect(&m_importJob, &BackgroundJob::finished, this,
                [&outcome](const BackgroundJob::Outcome& end) { outcome = end; });
    m_importJob.start([this, backup, target, secret, result](BackgroundJob::Run& run) {
        BackupImport::Hooks hooks;
        // The hooks run on the job's thread and only post work to this window through run.toOwner,
        // so widgets are touched only on the window's own thread.
        hooks.log = [this, &run](const QString& text, BackupImport::LogKind kind) {
            run.toOwner([this, text, kind] { AddLog(text, iconOf(kind)); });
        };
        hooks.progress = [this, &run](const BackupImport::Progress& progress) {
            run.toOwner([this, progress] { showProgress(progress); });
        };
        BackupImport importer(hooks);
        *result = importer.run(backup, target, secret.get(), run.token());
    });
    {
        std::optional<BusyScope> busy;
        if (m_context.busy)
            busy.emplace(*m_context.busy, m_body, QStringLiteral("正在从备份导入记录，请稍候..."));
        // Events only, no deferred deletions: a window closed meanwhile stays until its import ends,
        // as the window it asks about the result lives on.
        while (!outcome)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Disconnected before the locals it points at go out of scope.
    disconnect(ended);
    BackupCipher::wipe(*secret);
    setWorking(false);
    m_progress->setValue(0);
    // Only Failed and Done are handled; any other end (such as a stop after Cancel) just
    // re-enables the window and emits workFinished.
    if (outcome->end == BackgroundJob::End::Failed) {
        AddLog(outcome->error, DeviceTransfer::IconFailure);
        m_context.dialogs.error(this, outcome->error);
    } else if (outcome->end == BackgroundJob::End::Done) {
        const BackupImport::Result& done = *result;
        const QString question =
            done.failed == 0
                ? QStringLiteral("导入完成，要打开新的记录目录“%1”吗？").arg(name)
                : QStringLiteral("导入完成，但有 %1 个文件失败（见日志）。要打开新的记录目录“%2”吗？")
                      .arg(done.failed)
                      .arg(name);
        if (m_context.dialogs.messageBox(this, QStringLiteral("提示"), question, Dialogs::Icon::Question,
                                         Dialogs::Buttons::YesNo) == Dialogs::Answer::Yes) {
            if (m_openRecordFolder) {
                // The import is done: this window makes way for the records it made.
                const std::function<void(const QString&)> open = m_openRecordFolder;
                close();
                open(done.recordFolder);
            } else {
                m_context.dialogs.openFolder(done.recordFolder);
            }
        }
    }
    emit workFinished();
}

void BackupImportWindow::makeBackupClick() {
    if (m_working)
        return;
    const QString root = backupRoot(m_context.transferStore);
    BackupMaker maker;
    maker.setProgram(m_backupProgram);
    // A nested loop rather than processEvents, because the maker reports by signals on this
    // thread.
    QEventLoop waiting;
    connect(&maker, &BackupMaker::lineRead, this,
            [this](const QString& line) { AddLog(line, DeviceTransfer::IconInfo); });
    connect(&maker, &BackupMaker::progressChanged, this, [this](int percent) {
        m_progress->setMaximum(100);
        m_progress->setValue(percent);
        m_progressLabel->setText(QStringLiteral("正在备份手机：%1%").arg(percent));
    });
    bool done = false;
    // done records a finish that arrives during maker.start, when exec would otherwise wait for a
    // signal that has already been sent.
    connect(&maker, &BackupMaker::finished, &waiting, [&] {
        done = true;
        waiting.quit();
    });
    setWorking(true);
    // Captures the local maker by reference, which is why it is cleared as soon as the wait ends.
    m_cancelWork = [&maker] { maker.cancel(); };
    AddLog(QStringLiteral("正在备份手机，请不要断开手机数据线..."), DeviceTransfer::IconWaiting);
    {
        std::optional<BusyScope> busy;
        if (m_context.busy)
            busy.emplace(*m_context.busy, m_body, QStringLiteral("正在备份手机，请不要断开手机数据线..."));
        maker.start(root);
        if (!done)
            waiting.exec();
    }
    m_cancelWork = nullptr;
    setWorking(false);
    m_progress->setValue(0);
    m_progressLabel->clear();
    // A failed or cancelled backup stops here with its message in the log and a dialog; there is
    // no import.
    if (!maker.succeeded()) {
        AddLog(maker.failureMessage(), DeviceTransfer::IconFailure);
        m_context.dialogs.error(this, maker.failureMessage());
        emit workFinished();
        return;
    }
    AddLog(QStringLiteral("备份完成：") + QDir::toNativeSeparators(maker.backupFolder()),
           DeviceTransfer::IconDone);
    // Refreshes and selects the new backup so the list shows it, then imports it straight away,
    // which again asks for a name and any password.
    refreshList();
    const BackupInfo made = BackupInfo::read(maker.backupFolder());
    for (int row = 0; row < m_backups.size(); ++row)
        if (m_backups.at(row).folder == made.folder)
            m_list->setCurrentItem(m_list->topLevelItem(row));
    importBackup(made);
}

// Reuses the window held in slot if there is one, and replaces its record-folder callback with the
// one given on every call.
BackupImportWindow* openBackupImportWindow(QPointer<BackupImportWindow>& slot, AppContext& context,
                                           QWidget* owner,
                                           std::function<void(const QString&)> openRecordFolder) {
    BackupImportWindow* window =
        openWindowOnce<BackupImportWindow>(slot, [&] { return new BackupImportWindow(context, owner); });
    window->setOpenRecordFolder(std::move(openRecordFolder));
    return window;
}

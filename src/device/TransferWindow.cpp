/*
 * Implements the one-key transfer window, made of a progress bar, a panel with the start button
 * and links, and a log list. The first show creates the device module, makes it the active one and
 * subscribes. Its connect and disconnect notifications are queued onto this window's thread, where
 * they set the shared PhoneConnected flag and the device a transfer uses. The start button asks
 * for a folder name, checks the connection and jailbreak status, then runs DeviceTransfer
 * synchronously under a busy window. Hooks feed that run into the log and progress bar. Closing or
 * destroying the window releases the module.
 */
#include "device/TransferWindow.h"

#include "base/Dialogs.h"
#include "base/FileErrorText.h"
#include "base/ServerAddresses.h"
#include "device/AMobileDeviceModule.h"
#include "device/AMoblieDevice.h"
#include "device/BackupImportWindow.h"
#include "device/DeviceGlobals.h"
#include "device/DeviceTransfer.h"
#include "device/LogIcons.h"
#include "device/NamingDialog.h"
#include "uikit/AppContext.h"
#include "uikit/BusyWindow.h"
#include "uikit/ClickableLabel.h"
#include "uikit/LabelLook.h"
#include "uikit/WindowOpener.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>

#include <climits>
#include <optional>

namespace {
// Each log line keeps its icon index under this role, so logIcon can read it back.
constexpr int kIconRole = Qt::UserRole + 1;
const QString kLabel4Head = QStringLiteral("传输成功后单击菜单栏顶部“");

}  // namespace

TForm14::TForm14(AppContext& context, std::function<void()> openHelp, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_context(context),
      m_openHelp(std::move(openHelp)),
      m_pbFileTrans(new QProgressBar(this)),
      m_Panel1(new QWidget(this)),
      m_cxButton1(new QPushButton(QStringLiteral("开始一键传输"), m_Panel1)),
      m_cxLabel1(new QLabel(
          QStringLiteral(
              "一键传输功能目前还处于测试阶段，只支持【已越狱】的苹果设备，【未越狱】的设备请使用原先的手动传"
              "输功能，如果一键传输出现错误或传输不成功，也请使用原先的手动传输！"),
          m_Panel1)),
      m_cxLabel2(linkLabel(QStringLiteral("我遇到问题了"), m_Panel1)),
      m_cxLabel3(linkLabel(QStringLiteral("手动传输教程"), m_Panel1)),
      m_cxLabel4(
          new QLabel(kLabel4Head + QString(50, QLatin1Char(' ')) + QStringLiteral("” 选择读取！"), m_Panel1)),
      m_Image1(new QLabel(m_Panel1)),
      m_cxListView1(new QListWidget(this)),
      m_N1(new QAction(QStringLiteral("全部消息另存为..."), m_cxListView1)),
      m_backupLink(linkLabel(QStringLiteral("从电脑备份导入"), m_Panel1)) {
    setObjectName(QStringLiteral("Form14"));
    setWindowTitle(QStringLiteral("一键传输 Beta0.7"));
    setFixedSize(604, 276);

    m_pbFileTrans->setGeometry(0, 0, 604, 10);
    m_pbFileTrans->setTextVisible(false);
    m_pbFileTrans->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: #3CB371; }"));
    // A 0 to 0 range alone would show Qt's busy indicator. Widening it to 0..1 at value 0 leaves
    // an empty bar until a file starts.
    m_pbFileTrans->setRange(0, 0);
    m_pbFileTrans->setMaximum(1);
    m_pbFileTrans->setValue(0);

    m_Panel1->setGeometry(0, 10, 604, 95);
    m_cxButton1->setGeometry(10, 10, 130, 40);
    m_cxButton1->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    m_cxButton1->setDefault(true);
    m_cxLabel1->setGeometry(150, 6, 444, 48);
    m_cxLabel1->setWordWrap(true);
    setTextColor(m_cxLabel1, Qt::gray);
    m_cxLabel2->setGeometry(150, 56, 90, 18);
    m_cxLabel3->setGeometry(250, 56, 90, 18);
    m_backupLink->setObjectName(QStringLiteral("backupLink"));
    m_backupLink->setGeometry(350, 56, 110, 18);
    m_cxLabel4->setGeometry(10, 72, 584, 22);
    setTextColor(m_cxLabel4, Qt::gray);
    m_Image1->setPixmap(LogIcons::menuItemPicture());
    // The x position is the label's left edge plus the width of the head text in the label's font,
    // so the picture sits inside the gap of blanks.
    m_Image1->setGeometry(10 + m_cxLabel4->fontMetrics().horizontalAdvance(kLabel4Head), 71, 149, 25);

    m_cxListView1->setGeometry(0, 105, 604, 171);
    m_cxListView1->setIconSize(QSize(16, 16));
    m_cxListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cxListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_cxListView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_cxListView1->addAction(m_N1);
    // The viewport, not the list itself, receives the list's mouse events.
    m_cxListView1->viewport()->installEventFilter(this);

    connect(m_cxButton1, &QPushButton::clicked, this, &TForm14::cxButton1Click);
    connect(m_cxLabel2, &ClickableLabel::clicked, this, &TForm14::cxLabel2Click);
    connect(m_cxLabel3, &ClickableLabel::clicked, this, &TForm14::cxLabel3Click);
    connect(m_N1, &QAction::triggered, this, &TForm14::N1Click);
    connect(m_backupLink, &ClickableLabel::clicked, this, &TForm14::backupLinkClick);
}

TForm14::~TForm14() {
    FormClose();
}

void TForm14::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow runs only on the first show, so restoring a minimised window creates no second
    // module.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm14::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

bool TForm14::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_cxListView1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // Let the view select the line under the pointer first.
        QMetaObject::invokeMethod(this, &TForm14::cxListView1DblClick, Qt::QueuedConnection);
    }
    // The event still goes on, so the view handles the double click as usual.
    return QDialog::eventFilter(watched, event);
}

void TForm14::AddLog(const QString& text, int icon) {
    auto* item = new QListWidgetItem(LogIcons::icon(icon), DeviceTransfer::logLine(text));
    item->setData(kIconRole, icon);
    m_cxListView1->addItem(item);
    // Each new line is scrolled into view.
    m_cxListView1->scrollToItem(item);
}

int TForm14::logIcon(const QListWidget* log, int row) {
    const QListWidgetItem* item = log->item(row);
    // A row outside the list gives -1.
    return item ? item->data(kIconRole).toInt() : -1;
}

void TForm14::FormShow() {
    try {
        m_module = std::make_unique<TAMobileDeviceModule>();
        SetActiveDeviceModule(m_module.get());
        // Raised on the library's notification thread: handled on this window's thread.
        m_module->OnDeviceConnect = [this](TAMobileDeviceModule*, TAMoblieDevice* device) {
            QMetaObject::invokeMethod(
                this,
                [this, device] {
                    // This check drops notifications still queued when FormClose released the
                    // module.
                    if (m_module)
                        HandleDeviceConnect(m_module.get(), device);
                },
                Qt::QueuedConnection);
        };
        m_module->OnDeviceDisconnect = [this](TAMobileDeviceModule*, TAMoblieDevice* device) {
            QMetaObject::invokeMethod(
                this,
                [this, device] {
                    if (m_module)
                        HandleDeviceDisconnect(m_module.get(), device);
                },
                Qt::QueuedConnection);
        };
        if (!m_module->InitialModule()) {
            AddLog(QStringLiteral("初始化模块失败...请确保您已经安装iTunes(V10以上版本)"),
                   DeviceTransfer::IconFailure);
            return;
        }
        AddLog(QStringLiteral("初始化模块成功..."), DeviceTransfer::IconInfo);
        if (m_module->Subscribe())
            AddLog(QStringLiteral("等待连接手机..."), DeviceTransfer::IconWaiting);
        else
            AddLog(QStringLiteral("无法订阅，相关服务故障或未能启动服务！"), DeviceTransfer::IconFailure);
    } catch (...) {
        // Showing never raises a box; the log says how far it came.
    }
}

void TForm14::FormClose() {
    // FormClose runs from both closeEvent and the destructor; this check makes the second call do
    // nothing.
    if (!m_module)
        return;
    // Cleared before the module goes, so the start button and any running walk see no phone.
    PhoneConnected = false;
    m_FDevice = nullptr;
    // The module ends the subscription first, so no event arrives for a window going away.
    m_module.reset();
}

void TForm14::HandleDeviceConnect(TAMobileDeviceModule*, TAMoblieDevice* device) {
    m_FDevice = device;
    // m_FDevice is set even when Connect fails, while PhoneConnected keeps its old value. The
    // start button checks PhoneConnected before it uses the device.
    if (!device->Connect())
        return;
    PhoneConnected = true;
    const TDeviceDetailInfo info = device->DeviceDetailInfo();
    AddLog(DeviceTransfer::displayName(device) + QStringLiteral(" 已经连接!"), DeviceTransfer::IconConnected);
    if (device->JailBreakedStatus() == jbsTrue)
        AddLog(QStringLiteral("越狱状态：已越狱"), DeviceTransfer::IconJailbroken);
    else if (device->JailBreakedStatus() == jbsFalse)
        AddLog(QStringLiteral("越狱状态：未越狱"), DeviceTransfer::IconNotJailbroken);
    AddLog(QStringLiteral("序列号：") + info.SerialNumber, DeviceTransfer::IconInfo);
    AddLog(QStringLiteral("系统版本：") + info.ProductVersion, DeviceTransfer::IconInfo);
    AddLog(QStringLiteral("本机号码：") + info.PhoneNumber, DeviceTransfer::IconInfo);
}

void TForm14::HandleDeviceDisconnect(TAMobileDeviceModule*, TAMoblieDevice*) {
    PhoneConnected = false;
    // The name comes from m_FDevice, the last device that reached the connect handler, not from
    // the argument.
    AddLog(DeviceTransfer::displayName(m_FDevice) + QStringLiteral(" 已经断开连接!"),
           DeviceTransfer::IconDisconnected);
    AddLog(QStringLiteral("等待连接手机..."), DeviceTransfer::IconWaiting);
}

void TForm14::setProgress(qint64 maximum, qint64 position) {
    m_progressMax = maximum;
    m_progressPos = position;
    // The bar counts in int: sizes over 2 GiB are shown in coarser units, never cut off.
    int shift = 0;
    // Example: 5 GiB is 5368709120. One shift gives 2684354560, still over INT_MAX; two give
    // 1342177280. The bar then counts 4-byte units, and the position is shifted alike.
    while ((maximum >> shift) > INT_MAX)
        ++shift;
    m_pbFileTrans->setMaximum(static_cast<int>(maximum >> shift));
    // The position is clamped to the maximum, so the bar never overfills.
    m_pbFileTrans->setValue(static_cast<int>(qMin(position, maximum) >> shift));
}

void TForm14::cxButton1Click() {
    // Cleared so that a dialog closed without accepting leaves it empty and no transfer starts.
    TransferName.clear();
    {
        // Scoped so the dialog is destroyed before the transfer begins.
        TForm15 dialog(m_context.transferStore, m_context.dialogs, this);
        dialog.exec();
    }
    if (TransferName.isEmpty())
        return;
    if (!PhoneConnected) {
        AddLog(QStringLiteral("还没有和手机建立连接"), DeviceTransfer::IconWarning);
        return;
    }
    // Any status other than jbsTrue is sent to manual transfer.
    if (!m_FDevice || m_FDevice->JailBreakedStatus() != jbsTrue) {
        AddLog(QStringLiteral("未越狱设备请【手动传输】，方法请查看帮助！"), DeviceTransfer::IconManual);
        return;
    }
    DeviceTransfer::Hooks hooks;
    hooks.AddLog = [this](const QString& text, int icon) { AddLog(text, icon); };
    hooks.processEvents = [] { BusyScope::processEvents(); };
    hooks.progressStart = [this](qint64 size) { setProgress(size, 0); };
    // Steps add to the last position; the maximum stays as progressStart set it.
    hooks.progressStep = [this](qint64 step) { setProgress(m_progressMax, m_progressPos + step); };
    hooks.progressReset = [this] { setProgress(m_progressMax, 0); };
    const QString tip = QStringLiteral("正在传输记录，请不要断开手机数据线...");
    // The busy window is optional; it lives until this function returns, including when Run lets
    // an error out.
    std::optional<BusyScope> busy;
    if (m_context.busy)
        busy.emplace(*m_context.busy, this, tip);
    DeviceTransfer transfer(*m_FDevice, hooks);
    // Run blocks here; the window repaints only through processEvents called from the hooks.
    transfer.Run(m_context.transferStore, TransferName);
}

void TForm14::cxLabel2Click() {
    const QString page = ServerAddresses(m_context.settings).webSitePage(QStringLiteral("wx-FaQ.html#7"));
    if (!page.isEmpty())
        m_context.dialogs.openUrl(page);
}

void TForm14::cxLabel3Click() {
    // Copied before close() so the callback is held by this function rather than by the window
    // being closed.
    const std::function<void()> openHelp = m_openHelp;
    close();
    if (openHelp)
        openHelp();
}

void TForm14::cxListView1DblClick() {
    const QList<QListWidgetItem*> selected = m_cxListView1->selectedItems();
    if (selected.isEmpty())
        return;
    m_context.dialogs.setClipboardText(selected.first()->text());
    m_context.dialogs.information(this, QStringLiteral("消息已经复制到剪贴板"));
}

void TForm14::N1Click() {
    const QString path = m_context.dialogs.saveFile(this, QStringLiteral("全部消息另存为..."),
                                                    QStringLiteral("一键传输日志.txt"),
                                                    {QStringLiteral("文本文件 (*.txt)")}, nullptr);
    if (path.isEmpty())
        return;
    QString text;
    for (int row = 0; row < m_cxListView1->count(); ++row)
        text += m_cxListView1->item(row)->text() + QLatin1Char('\n');
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        m_context.dialogs.error(this, QStringLiteral("保存失败"),
                                FileErrorText::reason(path, file.errorString()));
}

void TForm14::backupLinkClick() {
    BackupImportWindow window(m_context, this);
    // Prefers m_openImportedFolder and falls back to m_openRecordFolder when it is empty.
    window.setOpenRecordFolder(m_openImportedFolder ? m_openImportedFolder : m_openRecordFolder);
    window.exec();
}

TForm14* openTransferWindow(QPointer<TForm14>& slot, AppContext& context, QWidget* owner,
                            std::function<void()> openHelp) {
    return openWindowOnce<TForm14>(slot, [&] { return new TForm14(context, std::move(openHelp), owner); });
}

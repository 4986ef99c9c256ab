/*
 * Builds a fixed-size two-column dialog: the left column lists the folders found under the
 * transfer store for the user to pick, and the right column hands off elsewhere. Widgets sit at
 * absolute coordinates, and each show from code re-centres the dialog and rescans the store
 * through FormShow. The pick button, the double click and the context action share selectedFolder.
 * Every outcome leaves through an Actions callback, which is called only when set.
 */
#include "store/DirectoryChooser.h"

#include "base/Dialogs.h"
#include "store/AccountScan.h"
#include "uikit/ClickableLabel.h"
#include "uikit/LabelLook.h"

#include <QAction>
#include <QDir>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>

namespace {
constexpr int kClientWidth = 337;
constexpr int kClientHeight = 317;
constexpr int kStripHeight = 31;
constexpr int kLeft = 8;
constexpr int kColumnWidth = 157;
constexpr int kRight = 182;
// Right column width: 337 - 182 - 8 = 147, which leaves the same 8-pixel margin on the right that
// kLeft leaves on the left.
constexpr int kRightWidth = kClientWidth - kRight - 8;

QFont yaHei(double points, bool bold = false) {
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QLabel* boldLabel(const QString& text, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

}  // namespace

// CustomizeWindowHint drops the default decorations, so the title bar shows only what is listed:
// system menu, minimise and close, with no maximise. The Dialogs reference is stored as is and
// must outlive the dialog.
TForm13::TForm13(const QString& transferStore, Dialogs& dialogs, Actions actions, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      m_transferStore(transferStore),
      m_dialogs(dialogs),
      m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("Form13"));
    setWindowTitle(QStringLiteral("选择目录"));
    setFixedSize(kClientWidth, kClientHeight);
    setSizeGripEnabled(false);

    m_cxLabel3 = new QLabel(QStringLiteral("越狱的、不越狱的、都可以，两种方式、任选一种"), this);
    m_cxLabel3->setObjectName(QStringLiteral("cxLabel3"));
    m_cxLabel3->setGeometry(0, 0, kClientWidth, kStripHeight);
    m_cxLabel3->setAlignment(Qt::AlignCenter);
    m_cxLabel3->setFont(yaHei(10.5, true));
    m_cxLabel3->setAutoFillBackground(true);
    QPalette strip = m_cxLabel3->palette();
    strip.setBrush(QPalette::Window, QBrush(QColor(0xC0, 0xC0, 0xC0), Qt::DiagCrossPattern));
    strip.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    m_cxLabel3->setPalette(strip);

    m_cxLabel6 = boldLabel(QStringLiteral("我的设备已经越狱"), QColor(0x00, 0x80, 0x00), this);
    m_cxLabel6->setObjectName(QStringLiteral("cxLabel6"));
    m_cxLabel6->setGeometry(kLeft, 40, kColumnWidth, 20);

    const QString prefix = QStringLiteral("以下为");
    const QString gap(18, QLatin1Char(' '));
    m_cxLabel1 = new QLabel(prefix + gap + QStringLiteral("的记录："), this);
    m_cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    m_cxLabel1->setGeometry(kLeft, 62, kColumnWidth, 20);
    setTextColor(m_cxLabel1, Qt::gray);

    // The link sits in the run of spaces the caption leaves for it.
    m_cxLabel4 = linkLabel(QStringLiteral("一键传输"), this);
    m_cxLabel4->setObjectName(QStringLiteral("cxLabel4"));
    const QFontMetrics metrics(m_cxLabel1->font());
    // The link starts where the run of spaces starts, measured in the caption's font. It is at
    // least as wide as its own text, so it is never clipped even when the spaces are narrower.
    m_cxLabel4->setGeometry(kLeft + metrics.horizontalAdvance(prefix), 62,
                            std::max(metrics.horizontalAdvance(gap), m_cxLabel4->sizeHint().width()), 20);
    connect(m_cxLabel4, &ClickableLabel::clicked, this, &TForm13::cxLabel4Click);

    m_cxListBox1 = new QListWidget(this);
    m_cxListBox1->setObjectName(QStringLiteral("cxListBox1"));
    m_cxListBox1->setGeometry(kLeft, 86, kColumnWidth, 184);
    m_cxListBox1->setToolTip(QStringLiteral("双击转到目录"));
    m_cxListBox1->setFont(yaHei(9));
    setTextColor(m_cxListBox1, Qt::gray);
    m_cxListBox1->setMouseTracking(true);
    m_cxListBox1->setAttribute(Qt::WA_Hover);
    m_cxListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_cxListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_cxListBox1, &QListWidget::itemDoubleClicked, this, &TForm13::cxListBox1DblClick);

    m_N1 = new QAction(QStringLiteral("打开选中目录"), m_cxListBox1);
    m_N1->setObjectName(QStringLiteral("N1"));
    m_cxListBox1->addAction(m_N1);
    // The list's own actions, here only N1, form its right-click menu; N1 is a child of the list
    // and is destroyed with it.
    m_cxListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_N1, &QAction::triggered, this, &TForm13::N1Click);

    m_cxButton1 = new QPushButton(QStringLiteral("就选择这个"), this);
    m_cxButton1->setObjectName(QStringLiteral("cxButton1"));
    m_cxButton1->setGeometry(kLeft, 278, kColumnWidth, 30);
    m_cxButton1->setAutoDefault(false);
    connect(m_cxButton1, &QPushButton::clicked, this, &TForm13::cxButton1Click);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("Bevel1"));
    bar->setFrameShape(QFrame::VLine);
    bar->setFrameShadow(QFrame::Sunken);
    // The separator sits at x = 8 + 157 + 4 = 169 and is 317 - 48 = 269 pixels tall from y = 40,
    // so it ends 8 pixels above the bottom edge.
    bar->setGeometry(kLeft + kColumnWidth + 4, 40, 4, kClientHeight - 48);

    m_cxLabel5 = boldLabel(QStringLiteral("我的设备还没有越狱"), QColor(0x00, 0x80, 0x80), this);
    m_cxLabel5->setObjectName(QStringLiteral("cxLabel5"));
    m_cxLabel5->setGeometry(kRight, 40, kRightWidth, 20);

    m_BitBtn5 = new QPushButton(QStringLiteral("选择手动传输的目录"), this);
    m_BitBtn5->setObjectName(QStringLiteral("BitBtn5"));
    m_BitBtn5->setGeometry(kRight, 86, kRightWidth, 32);
    m_BitBtn5->setAutoDefault(false);
    connect(m_BitBtn5, &QPushButton::clicked, this, &TForm13::BitBtn5Click);

    m_cxLabel2 = linkLabel(QStringLiteral("手动传输教程"), this);
    m_cxLabel2->setObjectName(QStringLiteral("cxLabel2"));
    m_cxLabel2->setGeometry(kRight, 126, kRightWidth, 20);
    connect(m_cxLabel2, &ClickableLabel::clicked, this, &TForm13::cxLabel2Click);

    // A store that cannot be made simply lists nothing.
    QDir().mkpath(m_transferStore);
}

void TForm13::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shows sent by the window system, such as restoring from minimised, keep the current position
    // and list; only a show from code re-centres and rescans.
    if (event->spontaneous())
        return;
    if (QWidget* owner = parentWidget())
        move(owner->frameGeometry().center() - rect().center());
    FormShow();
}

void TForm13::FormShow() {
    m_cxListBox1->clear();
    m_cxListBox1->addItems(AccountScan::ScanFolders(m_transferStore));
}

QString TForm13::selectedFolder() {
    const QListWidgetItem* item = m_cxListBox1->currentItem();
    // A current item can remain after being deselected, so selection is checked as well.
    if (!item || !item->isSelected()) {
        m_dialogs.warning(this, QStringLiteral("至少选择一个目录！"));
        return {};
    }
    return m_transferStore + QDir::separator() + item->text();
}

void TForm13::cxButton1Click() {
    const QString folder = selectedFolder();
    if (folder.isEmpty())
        return;
    // The callback runs while the dialog is still open, and the dialog closes afterwards. On an
    // empty result the warning has already been shown and the dialog stays open.
    if (m_actions.selDs)
        m_actions.selDs(folder);
    close();
}

void TForm13::cxListBox1DblClick() {
    const QListWidgetItem* item = m_cxListBox1->currentItem();
    if (item && item->isSelected())
        cxButton1Click();
}

void TForm13::N1Click() {
    const QString folder = selectedFolder();
    if (!folder.isEmpty())
        m_dialogs.openFolder(folder);
}

void TForm13::BitBtn5Click() {
    // Closes before calling, unlike cxButton1Click, so the callback runs with this dialog already
    // closed; the two link slots below follow the same order.
    close();
    if (m_actions.selD)
        m_actions.selD();
}

void TForm13::cxLabel2Click() {
    close();
    if (m_actions.openHelp)
        m_actions.openHelp();
}

void TForm13::cxLabel4Click() {
    close();
    if (m_actions.openTransfer)
        m_actions.openTransfer();
}

/*
 * Builds the main window in code, panel by panel, and wires it to the settings, dialogs and child
 * windows reached through m_context. The constructor first derives the transfer store from the
 * RecD setting. It then builds the menu bar, left column, main area and bottom bar, and only after
 * that runs the setup steps, since setupOnline hands widgets built earlier to the online notices.
 * Work that needs a visible window waits for the first show: FormShow starts the update check,
 * schedules help and restores the last record folder. Every way of choosing a folder, by dialog,
 * transfer or import, goes through selDs, which refills the account drop-down and stores
 * Dirver/Path.
 */
#include "app/MainWindow.h"

#include "app/AboutWindow.h"
#include "app/AccountListDelegate.h"
#include "app/HelpWindow.h"
#include "base/AppPaths.h"
#include "base/Dialogs.h"
#include "base/IniSettings.h"
#include "base/ServerAddresses.h"
#include "browse/MessageGridView.h"
#include "browse/MessageQuery.h"
#include "device/BackupImportWindow.h"
#include "device/TransferWindow.h"
#include "export/ExportNotice.h"
#include "online/OnlineNotices.h"
#include "online/OnlineWindowHooks.h"
#include "store/AccountScan.h"
#include "store/OwnerAccount.h"
#include "store/StoreLayout.h"
#include "uikit/AppResources.h"
#include "uikit/BusyWindow.h"
#include "uikit/ClickableLabel.h"
#include "uikit/EmptyTextTableView.h"
#include "uikit/GridLook.h"
#include "uikit/OptionalDateEdit.h"
#include "uikit/WindowOpener.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Settings section names: stored values are found under these exact names, so renaming either one
// would lose what earlier runs saved.
const QString kGlobal = QStringLiteral("Global");
const QString kDirver = QStringLiteral("Dirver");

// A plain child widget with an object name, which is what findChild and style sheets match on.
QWidget* panel(const QString& name, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    return widget;
}

// Names a widget and returns the same pointer with its own type, so creating, naming and storing a
// widget fit in one expression.
template <typename Widget>
Widget* named(Widget* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

// Headers only, so the empty grids already show their columns before a store is open.
QStandardItemModel* headerModel(const QStringList& captions, QObject* parent) {
    // The model has zero rows, and its column count follows the captions; for example, two
    // captions give a 0×2 model.
    auto* model = new QStandardItemModel(0, static_cast<int>(captions.size()), parent);
    model->setHorizontalHeaderLabels(captions);
    return model;
}

}  // namespace

TForm1::TForm1(AppContext& context, QWidget* parent) : QMainWindow(parent), m_context(context) {
    loadAppResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("iosTalvik 130608"));
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setPointSize(8);
    setFont(windowFont);

    // The default is the documents folder with a separator appended, since documentsFolder returns
    // none. The transfer store is derived from it before any widget exists, and
    // cxButtonEdit1PropertiesButtonClick scans that store later.
    const QString recd = m_context.settings.readString(kGlobal, QStringLiteral("RecD"),
                                                       AppPaths::documentsFolder() + QDir::separator());
    m_context.transferStore = StoreLayout::transferStorePath(recd);

    buildMenuBar();

    auto* central = panel(QStringLiteral("centralPanel"), this);
    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(buildLeftColumn());
    columns->addWidget(buildMainArea(), 1);
    auto* rows = new QVBoxLayout(central);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addLayout(columns, 1);
    rows->addWidget(buildBottomBar());
    setCentralWidget(central);
    // These steps run only after all four parts are built. For example, setupOnline passes the
    // transfer action, the export panel and the image strip built above to the online notices.
    setupStore();
    setupBrowse();
    setupOnline();
    setupExport();

    // The timer is single-shot with a 500 ms interval. FormShow starts it only when help should
    // open, so the help window appears half a second after the first show. The help menu item
    // calls openHelpWindow directly instead.
    m_helpTimer = new QTimer(this);
    m_helpTimer->setObjectName(QStringLiteral("helpTimer"));
    m_helpTimer->setSingleShot(true);
    m_helpTimer->setInterval(500);
    connect(m_helpTimer, &QTimer::timeout, this, &TForm1::openHelpWindow);

    // The window is sized before it is centred, because rect() must reflect the new size. For
    // 933×569 the centre of rect() is (466,284), so a screen whose available centre is (960,520)
    // puts the window at (494,236). Without a primary screen, the window stays where Qt places it.
    resize(933, 569);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TForm1::buildMenuBar() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    // A non-native bar keeps the actions inside the window on every platform. Each addAction below
    // puts a clickable item directly on the bar, with no menu under it.
    bar->setNativeMenuBar(false);
    bar->setFixedHeight(26);
    m_dxBarButton18 =
        named(bar->addAction(QStringLiteral("打开已传输的微信目录   ")), QStringLiteral("dxBarButton18"));
    m_backupImportItem =
        named(bar->addAction(QStringLiteral("从电脑备份导入   ")), QStringLiteral("backupImportItem"));
    m_dxBarButton23 = named(bar->addAction(QStringLiteral("一键传输   ")), QStringLiteral("dxBarButton23"));
    m_accountExportItem =
        named(bar->addAction(QStringLiteral("导出全部聊天…")), QStringLiteral("accountExportItem"));
    m_dxBarButton19 = named(bar->addAction(QStringLiteral("帮助   ")), QStringLiteral("dxBarButton19"));
    m_dxBarButton22 = named(bar->addAction(QStringLiteral("官方网站   ")), QStringLiteral("dxBarButton22"));
    m_dxBarButton20 = named(bar->addAction(QStringLiteral("联系我   ")), QStringLiteral("dxBarButton20"));
    m_searchAllItem = named(bar->addAction(QStringLiteral("搜索全部聊天")), QStringLiteral("searchAllItem"));
    m_searchAllItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    m_searchAllItem->setToolTip(QStringLiteral("Ctrl+Shift+F"));
    // The action is also added to the window itself, so Ctrl+Shift+F reaches openSearchWindow from
    // any focused child of the window.
    addAction(m_searchAllItem);
    // Shown once the update information enables the transfer.
    m_dxBarButton23->setVisible(false);

    m_cxBarEditItem3 = named(new QCheckBox(QStringLiteral("使用Delete按键删除选中数据  "), bar),
                             QStringLiteral("cxBarEditItem3"));
    // The check box sits in the bar's top-right corner as a widget, not as an action.
    bar->setCornerWidget(m_cxBarEditItem3, Qt::TopRightCorner);

    // This first bar item and the button inside the folder field run the same handler.
    connect(m_dxBarButton18, &QAction::triggered, this, &TForm1::cxButtonEdit1PropertiesButtonClick);
    connect(m_backupImportItem, &QAction::triggered, this, &TForm1::openBackupImportWindow);
    connect(m_dxBarButton23, &QAction::triggered, this, &TForm1::openTransferWindow);
    connect(m_accountExportItem, &QAction::triggered, this, &TForm1::openAccountExportDialog);
    connect(m_dxBarButton19, &QAction::triggered, this, &TForm1::openHelpWindow);
    connect(m_dxBarButton22, &QAction::triggered, this, &TForm1::dxBarButton22Click);
    connect(m_dxBarButton20, &QAction::triggered, this, &TForm1::dxBarButton20Click);
    connect(m_searchAllItem, &QAction::triggered, this, &TForm1::openSearchWindow);
}

QWidget* TForm1::buildLeftColumn() {
    m_Panel8 = panel(QStringLiteral("Panel8"), this);
    // The column is fixed at 295 px. The friend grid's two columns share that width in the ratio
    // 171:114, which sums to 285.
    m_Panel8->setFixedWidth(295);

    m_cxGrid1 = named(new EmptyTextTableView(m_Panel8), QStringLiteral("cxGrid1"));
    m_cxGrid1->setModel(headerModel({QStringLiteral("好友名"), QStringLiteral("最后聊天")}, m_cxGrid1));
    setupGridLook(m_cxGrid1);
    setProportionalColumnWidths(m_cxGrid1, {171, 114});
    m_cxGrid1->setEmptyText(QStringLiteral("当前无好友数据"));
    // Tab leaves the list for the next control; the arrow keys move between friends.
    m_cxGrid1->setTabKeyNavigation(false);

    // Sits over the grid's top-left corner, in the header.
    m_cxButton2 = named(new QPushButton(m_cxGrid1), QStringLiteral("cxButton2"));
    // The button is placed by absolute geometry on the grid, without a layout, so it stays at 3,4
    // over the header corner. It starts disabled.
    m_cxButton2->setGeometry(3, 4, 17, 17);
    m_cxButton2->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_cxButton2->setIconSize(QSize(11, 11));
    m_cxButton2->setToolTip(QStringLiteral("刷新列表"));
    m_cxButton2->setEnabled(false);

    m_Panelimg = panel(QStringLiteral("Panelimg"), m_Panel8);
    m_Panelimg->setFixedHeight(41);
    m_Image6 = named(new ClickableLabel(m_Panelimg), QStringLiteral("Image6"));
    m_Image6->setAlignment(Qt::AlignCenter);
    auto* adLayout = new QVBoxLayout(m_Panelimg);
    adLayout->setContentsMargins(0, 0, 0, 0);
    adLayout->addWidget(m_Image6);
    // The 41 px image strip starts hidden. setupOnline hands m_Panelimg and m_Image6 to the online
    // notices, and clicks on the image go to OnlineNotices::Image6Click.
    m_Panelimg->setVisible(false);

    auto* layout = new QVBoxLayout(m_Panel8);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The owner of the open account, when the app's files name them (newer app versions).
    m_ownerLabel = named(new QLabel(m_Panel8), QStringLiteral("OwnerLabel"));
    m_ownerLabel->setContentsMargins(8, 3, 8, 0);
    // The label shows plain text, like the other labels that show record data, so a name
    // containing markup appears as typed. It stays hidden until something shows it.
    m_ownerLabel->setTextFormat(Qt::PlainText);
    m_ownerLabel->setVisible(false);
    layout->addWidget(m_ownerLabel);
    layout->addWidget(buildProfileHeader());
    layout->addWidget(m_cxGrid1, 1);
    layout->addWidget(m_Panelimg);
    return m_Panel8;
}

// Every child here is placed by fixed geometry rather than a layout. The avatars at 8,8 with size
// 65 end at y 73, and the memo, starting at y 44 with height 33, ends at 77, exactly the panel's
// fixed height.
QWidget* TForm1::buildProfileHeader() {
    m_Panel4 = panel(QStringLiteral("Panel4"), m_Panel8);
    m_Panel4->setFixedHeight(77);

    // The default avatar lies under the real one and shows through while that is empty.
    m_Image2 = named(new QLabel(m_Panel4), QStringLiteral("Image2"));
    m_Image2->setGeometry(8, 8, 65, 65);
    m_Image2->setScaledContents(true);
    m_Image2->setPixmap(QPixmap(QStringLiteral(":/talvik/icons/avatar.svg")));
    // Sibling order decides stacking: because Image1 is created after Image2, it is painted above
    // it at the same place.
    m_Image1 = named(new ClickableLabel(m_Panel4), QStringLiteral("Image1"));
    m_Image1->setGeometry(8, 8, 65, 65);
    m_Image1->setScaledContents(true);

    m_Label3 = named(new QLabel(QStringLiteral("帐号：..."), m_Panel4), QStringLiteral("Label3"));
    m_Label3->setGeometry(79, 9, 190, 17);
    m_Label2 = named(new QLabel(QStringLiteral("地区：..."), m_Panel4), QStringLiteral("Label2"));
    m_Label2->setGeometry(79, 28, 210, 15);

    m_cxMemo1 = named(new QPlainTextEdit(m_Panel4), QStringLiteral("cxMemo1"));
    m_cxMemo1->setGeometry(76, 44, 215, 33);
    // Read-only, frameless and without scroll bars, the memo reads like a label; any text taller
    // than its 33 px is cut off.
    m_cxMemo1->setReadOnly(true);
    m_cxMemo1->setFrameShape(QFrame::NoFrame);
    m_cxMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cxMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_Image01 = named(new QLabel(m_Panel4), QStringLiteral("Image01"));
    m_Image01->setGeometry(272, 6, 18, 18);
    m_Image01->setPixmap(QPixmap(QStringLiteral(":/talvik/icons/male.svg")));
    m_Image01->setToolTip(QStringLiteral("男"));
    // Both gender icons share the spot at 272,6 and start hidden, so showing both at once would
    // overlap them.
    m_Image01->setVisible(false);
    m_Image02 = named(new QLabel(m_Panel4), QStringLiteral("Image02"));
    m_Image02->setGeometry(272, 6, 18, 18);
    m_Image02->setPixmap(QPixmap(QStringLiteral(":/talvik/icons/female.svg")));
    m_Image02->setToolTip(QStringLiteral("女"));
    m_Image02->setVisible(false);

    m_Label4 = named(new QLabel(m_Panel4), QStringLiteral("Label4"));
    m_Label4->setVisible(false);
    // They show names and regions from the record: text as it is, never markup to render.
    for (QLabel* label : {m_Label2, m_Label3, m_Label4})
        label->setTextFormat(Qt::PlainText);
    return m_Panel4;
}

QWidget* TForm1::buildMainArea() {
    m_Panel2 = panel(QStringLiteral("Panel2"), this);

    // Columns, captions, proportions, row look and the empty text come with the message grid.
    m_cxGrid2 = named(new MessageGridView(m_Panel2), QStringLiteral("cxGrid2"));

    m_cxGrid3 = named(new QTableView(m_Panel2), QStringLiteral("cxGrid3"));
    // A second grid, hidden from the start, placed below the message grid and outside its margin
    // layout.
    m_cxGrid3->setVisible(false);

    auto* gridMargin = new QVBoxLayout;
    // The message grid gets a 4 px margin above and to its right, and none on the left, where it
    // meets the left column.
    gridMargin->setContentsMargins(0, 4, 4, 0);
    gridMargin->addWidget(m_cxGrid2);

    auto* layout = new QVBoxLayout(m_Panel2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildFilterBar());
    layout->addLayout(gridMargin, 1);
    layout->addWidget(m_cxGrid3);
    return m_Panel2;
}

QWidget* TForm1::buildFilterBar() {
    m_Panel1 = panel(QStringLiteral("Panel1"), m_Panel2);
    m_Panel1->setFixedHeight(41);

    m_ComboBox1 = named(new QComboBox(m_Panel1), QStringLiteral("ComboBox1"));
    m_ComboBox1->addItems({QStringLiteral("全部"), QStringLiteral("对方"), QStringLiteral("我")});
    m_ComboBox1->setFixedWidth(70);
    m_ComboBox2 = named(new QComboBox(m_Panel1), QStringLiteral("ComboBox2"));
    // The four first items, then the kinds read from their XML (video, file, link, …).
    m_ComboBox2->addItems(MessageQuery::typeItems());
    m_ComboBox2->setFixedWidth(90);
    m_Edit1 = named(new QLineEdit(m_Panel1), QStringLiteral("Edit1"));
    m_Edit1->setFixedWidth(160);
    m_CheckBox1 = named(new QCheckBox(QStringLiteral("倒序"), m_Panel1), QStringLiteral("CheckBox1"));
    m_dateFromEdit = named(new OptionalDateEdit(m_Panel1), QStringLiteral("dateFromEdit"));
    m_dateToEdit = named(new OptionalDateEdit(m_Panel1), QStringLiteral("dateToEdit"));
    for (OptionalDateEdit* edit : {m_dateFromEdit, m_dateToEdit}) {
        edit->setFixedWidth(105);
        edit->setToolTip(QStringLiteral("按 Delete 清空日期"));
    }
    m_BitBtn6 = named(new QPushButton(QStringLiteral("搜索"), m_Panel1), QStringLiteral("BitBtn6"));
    m_BitBtn6->setToolTip(QStringLiteral("搜索后在列表中点击右键试试！"));
    m_BitBtn6->setDefault(true);
    // The button starts disabled, so until something enables it, Enter in the search text does
    // nothing: the lambda below checks isEnabled before calling click().
    m_BitBtn6->setEnabled(false);
    // The search button is the window's default button: Enter in the search text presses it.
    connect(m_Edit1, &QLineEdit::returnPressed, this, [this] {
        if (m_BitBtn6->isEnabled())
            m_BitBtn6->click();
    });
    m_Label1 = named(new QLabel(m_Panel1), QStringLiteral("Label1"));
    // The export notice receives the dialogs service and sits in the filter bar between the status
    // label and the stretch.
    m_exportNotice = new ExportNotice(m_context.dialogs, m_Panel1);

    m_Panel10 = panel(QStringLiteral("Panel10"), m_Panel1);
    m_cxButton1 = named(new QPushButton(QStringLiteral("导出"), m_Panel10), QStringLiteral("cxButton1"));
    auto* exportLayout = new QHBoxLayout(m_Panel10);
    exportLayout->setContentsMargins(0, 0, 0, 0);
    exportLayout->addWidget(m_cxButton1);
    // The export panel starts hidden; setupOnline passes m_Panel10 to the online notices.
    m_Panel10->setVisible(false);

    m_Panel11 = panel(QStringLiteral("Panel11"), m_Panel1);
    m_cxButton3 = named(new QPushButton(QStringLiteral("高级导出"), m_Panel11), QStringLiteral("cxButton3"));
    auto* advancedLayout = new QHBoxLayout(m_Panel11);
    advancedLayout->setContentsMargins(0, 0, 0, 0);
    advancedLayout->addWidget(m_cxButton3);
    // The advanced export panel starts hidden as well.
    m_Panel11->setVisible(false);

    auto* layout = new QHBoxLayout(m_Panel1);
    layout->setContentsMargins(8, 8, 4, 8);
    layout->setSpacing(6);
    layout->addWidget(m_ComboBox1);
    layout->addWidget(m_ComboBox2);
    layout->addWidget(m_Edit1);
    layout->addWidget(new QLabel(QStringLiteral("从"), m_Panel1));
    layout->addWidget(m_dateFromEdit);
    layout->addWidget(new QLabel(QStringLiteral("到"), m_Panel1));
    layout->addWidget(m_dateToEdit);
    layout->addWidget(m_CheckBox1);
    layout->addWidget(m_BitBtn6);
    layout->addSpacing(6);
    layout->addWidget(m_Label1);
    layout->addSpacing(12);
    layout->addWidget(m_exportNotice);
    // The stretch pushes both export panels to the right edge. A hidden panel takes no room,
    // because layouts skip hidden widgets.
    layout->addStretch(1);
    layout->addWidget(m_Panel10);
    layout->addWidget(m_Panel11);
    return m_Panel1;
}

QWidget* TForm1::buildBottomBar() {
    m_Panel5 = panel(QStringLiteral("Panel5"), this);
    m_Panel5->setFixedHeight(60);

    auto* folderHint =
        named(new QLabel(QStringLiteral("这里选择传输的微信目录（传输方法请查看帮助）"), m_Panel5),
              QStringLiteral("folderHintLabel"));
    m_cxButtonEdit1 = named(new QLineEdit(m_Panel5), QStringLiteral("cxButtonEdit1"));
    m_cxButtonEdit1->setReadOnly(true);
    // The field is fixed at 405 px, and the tool button below is positioned from that width.
    m_cxButtonEdit1->setFixedSize(405, 23);
    m_cxButtonEdit1Button = named(new QToolButton(m_cxButtonEdit1), QStringLiteral("cxButtonEdit1Button"));
    m_cxButtonEdit1Button->setText(QStringLiteral("…"));
    m_cxButtonEdit1Button->setCursor(Qt::ArrowCursor);
    // The button is a child of the field, at its right edge: x = 405 - 22 = 383 and width 21, so
    // it ends at 404 inside the 405 px field. The 22 px right text margin keeps long paths from
    // running under it. The arrow cursor replaces the I-beam it would otherwise inherit from the
    // field.
    m_cxButtonEdit1Button->setGeometry(405 - 22, 1, 21, 21);
    m_cxButtonEdit1->setTextMargins(0, 0, 22, 0);
    connect(m_cxButtonEdit1Button, &QToolButton::clicked, this, &TForm1::cxButtonEdit1PropertiesButtonClick);
    m_CheckBox2 = named(new QCheckBox(QStringLiteral("记忆"), m_Panel5), QStringLiteral("CheckBox2"));
    // The box stays checked until restoreLastFolder applies the stored Remember value. clicked
    // fires only on a user click, not on setChecked, so that restore does not write the setting
    // back.
    m_CheckBox2->setChecked(true);
    connect(m_CheckBox2, &QCheckBox::clicked, this, &TForm1::CheckBox2Click);

    m_cxLabel2 = named(new ClickableLabel(QStringLiteral("这里是用户码，多用户可以选择查看"), m_Panel5),
                       QStringLiteral("cxLabel2"));
    m_cxLabel2->setCursor(Qt::PointingHandCursor);
    m_cxLabel2->setToolTip(QStringLiteral("点击查看说明"));
    m_Image4 = named(new ClickableLabel(m_Panel5), QStringLiteral("Image4"));
    m_Image4->setPixmap(QPixmap(QStringLiteral(":/talvik/icons/info.svg")));
    m_Image4->setCursor(Qt::PointingHandCursor);
    m_Image4->setToolTip(QStringLiteral("点击查看说明"));
    m_cxLabel4 = named(new ClickableLabel(QStringLiteral("复制"), m_Panel5), QStringLiteral("cxLabel4"));
    m_cxLabel4->setCursor(Qt::PointingHandCursor);
    // The hint text and the info icon open the same explanation.
    connect(m_cxLabel2, &ClickableLabel::clicked, this, &TForm1::showAccountCodeInfo);
    connect(m_Image4, &ClickableLabel::clicked, this, &TForm1::showAccountCodeInfo);
    connect(m_cxLabel4, &ClickableLabel::clicked, this, &TForm1::cxLabel4Click);
    m_ComboBox3 = named(new QComboBox(m_Panel5), QStringLiteral("ComboBox3"));
    m_ComboBox3->setEditable(false);
    m_ComboBox3->setFixedSize(267, 23);
    // The delegate is parented to the combo box, which deletes it. It changes only what the popup
    // paints, not currentText.
    m_ComboBox3->setItemDelegate(new AccountListDelegate(m_ComboBox3));

    m_Panel9 = panel(QStringLiteral("Panel9"), m_Panel5);
    // The start panel is a fixed 143 px wide, and the stretch added before it in the row pins it
    // to the right.
    m_Panel9->setFixedWidth(143);
    auto* startHint =
        named(new QLabel(QStringLiteral("一切从这里开始"), m_Panel9), QStringLiteral("startHintLabel"));
    m_BitBtn5 = named(new QPushButton(QStringLiteral("读取该用户记录"), m_Panel9), QStringLiteral("BitBtn5"));
    m_BitBtn5->setFixedSize(125, 23);
    connect(m_BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
    auto* startLayout = new QVBoxLayout(m_Panel9);
    startLayout->setContentsMargins(9, 6, 9, 6);
    startLayout->setSpacing(3);
    startLayout->addWidget(startHint);
    startLayout->addWidget(m_BitBtn5);

    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    folderRow->addWidget(m_cxButtonEdit1);
    folderRow->addWidget(m_CheckBox2);
    auto* folderColumn = new QVBoxLayout;
    folderColumn->setSpacing(3);
    folderColumn->addWidget(folderHint);
    folderColumn->addLayout(folderRow);

    auto* accountHints = new QHBoxLayout;
    accountHints->setSpacing(4);
    accountHints->addWidget(m_cxLabel2);
    accountHints->addWidget(m_Image4);
    accountHints->addStretch(1);
    accountHints->addWidget(m_cxLabel4);
    auto* accountColumn = new QVBoxLayout;
    accountColumn->setSpacing(3);
    accountColumn->addLayout(accountHints);
    accountColumn->addWidget(m_ComboBox3);

    auto* layout = new QHBoxLayout(m_Panel5);
    layout->setContentsMargins(8, 6, 0, 6);
    layout->setSpacing(12);
    layout->addLayout(folderColumn);
    layout->addLayout(accountColumn);
    layout->addStretch(1);
    layout->addWidget(m_Panel9);
    return m_Panel5;
}

// The read-only field's text is the current record folder; the account scan, the folder dialog and
// the stored Path all take it from here.
QString TForm1::recordFolder() const {
    return m_cxButtonEdit1->text();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // showEvent also fires again after hide and show, or minimise and restore; the flag limits
    // FormShow to the first show.
    if (m_showStepDone)
        return;
    m_showStepDone = true;
    FormShow();
}

void TForm1::FormShow() {
    startUpdateCheck();
    // The default is false, so with no stored ShowHelp, as on a first start, the help window
    // opens; its check box writes true to stop this.
    if (!m_context.settings.readBool(kGlobal, QStringLiteral("ShowHelp"), false))
        m_helpTimer->start();
    restoreLastFolder();
}

void TForm1::setupOnline() {
    // The notices' threads hand their results to this window; as its child the controller is
    // destroyed with it, which cancels transfers still running.
    m_online =
        new OnlineNotices(m_context.settings, m_context.dialogs,
                          makeWindowHooks(this, m_dxBarButton23, m_Panel10, m_Panelimg, m_Image6), this);
    connect(m_Image6, &ClickableLabel::clicked, m_online, &OnlineNotices::Image6Click);
}

void TForm1::startUpdateCheck() {
    m_online->startUpdateCheck();
}

void TForm1::restoreLastFolder() {
    // Remember defaults to true. When it is off, the check box is cleared and the stored folder is
    // ignored.
    const bool remember = m_context.settings.readBool(kGlobal, QStringLiteral("Remember"), true);
    m_CheckBox2->setChecked(remember);
    if (!remember)
        return;
    const QString path = m_context.settings.readString(kDirver, QStringLiteral("Path"), QString());
    // A stored Path that is empty, or no longer a directory, leaves the field empty and the
    // account list unfilled.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    m_cxButtonEdit1->setText(path);
    fillAccountList();
}

void TForm1::fillAccountList() {
    // The scan receives BusyScope::processEvents as its callback, and the drop-down is cleared and
    // refilled from its result.
    const QStringList accounts = AccountScan::ScanAccounts(recordFolder(), &BusyScope::processEvents);
    m_ComboBox3->clear();
    m_ComboBox3->addItems(accounts);
    // The owner's name beside each code in the drop-down, which is made wide enough to show it.
    int widest = m_ComboBox3->width();
    const QFontMetrics metrics(m_ComboBox3->view()->font());
    // A nickName is preferred over a userName. An item with neither gets an empty owner, shows the
    // code alone and has no tooltip. Each shown text plus 24 px can widen the popup: a 267 px box
    // with a 300 px text gets a 324 px popup, while the box itself keeps its fixed size.
    for (int i = 0; i < m_ComboBox3->count(); ++i) {
        const OwnerAccount owner = OwnerAccount::find(recordFolder(), accounts.at(i));
        const QString name = owner.nickName.isEmpty() ? owner.userName : owner.nickName;
        m_ComboBox3->setItemData(i, name, AccountListDelegate::OwnerRole);
        if (!name.isEmpty())
            m_ComboBox3->setItemData(i, owner.label(), Qt::ToolTipRole);
        widest = qMax(widest, metrics.horizontalAdvance(
                                  AccountListDelegate::shownText(m_ComboBox3->model()->index(i, 0))) +
                                  24);
    }
    m_ComboBox3->view()->setMinimumWidth(widest);
    const QString lastId = m_context.settings.readString(kDirver, QStringLiteral("LastID"), QString());
    // LastID is reselected when it is in the list; otherwise the first account is chosen. With no
    // accounts the index is -1, which leaves nothing selected.
    int index = static_cast<int>(accounts.indexOf(lastId));
    if (index < 0 && !accounts.isEmpty())
        index = 0;
    m_ComboBox3->setCurrentIndex(index);
}

void TForm1::selDs(const QString& path) {
    m_cxButtonEdit1->setText(path);
    fillAccountList();
    // Path is written whatever the Remember box says; the box only decides whether
    // restoreLastFolder uses it at the next start.
    m_context.settings.writeString(kDirver, QStringLiteral("Path"), recordFolder());
}

void TForm1::selD() {
    const QString chosen =
        m_context.dialogs.browseFolder(this, QStringLiteral("请选择微信目录"), recordFolder());
    // An empty result means the dialog was cancelled, so the folder and the list stay as they
    // were.
    if (chosen.isEmpty())
        return;
    selDs(chosen);
}

void TForm1::cxButtonEdit1PropertiesButtonClick() {
    // When the transfer store holds no folders, only the plain folder dialog is offered; otherwise
    // openDirectoryChooser runs.
    if (AccountScan::ScanFolders(m_context.transferStore, &BusyScope::processEvents).isEmpty())
        selD();
    else
        openDirectoryChooser();
}

void TForm1::openTransferWindow() {
    // The leading :: reaches the free function that this member's own name hides. The folder
    // callbacks are set again, on whatever window the helper returns, each time this runs.
    TForm14* window = ::openTransferWindow(m_transferWindow, m_context, this, [this] { openHelpWindow(); });
    window->setOpenRecordFolder([this](const QString& folder) { selDs(folder); });
    window->setOpenImportedFolder([this](const QString& folder) { openImportedRecords(folder); });
}

void TForm1::openBackupImportWindow() {
    ::openBackupImportWindow(m_backupImportWindow, m_context, this,
                             [this](const QString& folder) { openImportedRecords(folder); });
}

void TForm1::openImportedRecords(const QString& folder) {
    selDs(folder);
    // One account opens at once, as "读取该用户记录" opens it; of several, the user picks one first.
    if (m_ComboBox3->count() > 1)
        m_ComboBox3->showPopup();
    else
        BitBtn5Click();
}

void TForm1::CheckBox2Click() {
    // Only user clicks reach this handler, so the stored Remember follows the box as the user
    // leaves it.
    m_context.settings.writeBool(kGlobal, QStringLiteral("Remember"), m_CheckBox2->isChecked());
}

void TForm1::showAccountCodeInfo() {
    m_context.dialogs.information(
        this,
        QStringLiteral("用户码是微信用户名转化的，是微信官方转化的，是唯一的不变的。\r"
                       "您的手机登录过几个微信账户就会生成几个用户码，可以下拉选择您需要查看的微信用户！"));
}

void TForm1::cxLabel4Click() {
    // currentText is the account code, not the owner name the delegate paints beside it.
    m_context.dialogs.setClipboardText(m_ComboBox3->currentText());
    m_context.dialogs.information(this, QStringLiteral("用户码已经复制！"));
}

void TForm1::openHelpWindow() {
    // This is also the help timer's target. The window is built with this window as its parent,
    // but as a dialog it opens as a top-level window of its own.
    openWindowOnce<HelpWindow>(m_helpWindow, [this] { return new HelpWindow(m_context.settings, this); });
}

void TForm1::openAboutWindow() {
    openWindowOnce<AboutWindow>(m_aboutWindow, [this] { return new AboutWindow(this); });
}

void TForm1::dxBarButton22Click() {
    // An empty page means no site address is set, so the user is told that instead of an empty URL
    // being opened.
    const QString page =
        ServerAddresses(m_context.settings).webSitePage(QStringLiteral("wx.html?Menu20130608"));
    if (page.isEmpty()) {
        m_context.dialogs.information(this, QStringLiteral("尚未设置官方网站地址。"));
        return;
    }
    m_context.dialogs.openUrl(page);
}

void TForm1::dxBarButton20Click() {
    // showNormal comes first, so a minimised or maximised window is restored before it moves. The
    // sound plays before the shake, and the about window opens after the shake ends.
    showNormal();
    m_context.dialogs.playSound(QStringLiteral("Shake"));
    shake();
    openAboutWindow();
}

void TForm1::shake() {
    // Each step is an offset from the starting place, so the window always ends where it began.
    const QPoint start = pos();
    // One round moves up, then up-left, then left, then back to the start. Seven rounds of four
    // steps, each sleeping 20 ms, take 560 ms in all. BusyScope::processEvents after each move
    // lets the new position show while the loop holds the thread.
    const QPoint steps[] = {{0, -6}, {-6, -6}, {-6, 0}, {0, 0}};
    for (int round = 0; round < 7; ++round) {
        for (const QPoint& offset : steps) {
            move(start + offset);
            QThread::msleep(20);
            BusyScope::processEvents();
        }
    }
}

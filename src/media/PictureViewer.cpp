/*
 * The picture viewer window: a tip strip, a picture area and save and close buttons built around a
 * PictureBrowser, which holds the position in the list and decides what to show. The arrow
 * buttons, the arrow keys and the first show each call the browser and then refresh. Refresh
 * copies the browser's enabled states, tip and picture into the widgets. The starting message
 * arrives either as a server id kept in the hidden ML label or as an index. FormShow runs once, on
 * the first show, so the list is read then rather than at construction.
 */
#include "media/PictureViewer.h"

#include "base/Dialogs.h"
#include "media/PictureArea.h"
#include "media/PictureList.h"
#include "media/PngFile.h"
#include "media/SavePictureDialog.h"
#include "uikit/AppContext.h"
#include "uikit/CloseOnEscape.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Sets the object name and hands the same widget back, so each widget is created, named and stored
// in one expression.
template <typename W>
W* named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}
}  // namespace

// m_browser is built from *m_list. That works only because m_list is declared before m_browser and
// is already filled. Reordering those members would hand the browser an empty pointer.
TForm3::TForm3(AppContext& context, std::unique_ptr<PictureList> list, PictureViewerState& state,
               PictureBrowser::Source source, const QString& serverId, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_context(context),
      m_list(std::move(list)),
      m_browser(*m_list, state, std::move(source)) {
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QStringLiteral("图片展示"));
    resize(381, 516);

    auto* panel3 = named(new QWidget(this), QStringLiteral("Panel3"));
    auto* hint =
        named(new QLabel(QStringLiteral("可以使用键盘“←”，“→”进行浏览"), panel3), QStringLiteral("cxLabel1"));
    hint->setStyleSheet(QStringLiteral("color: grey;"));
    m_sb1 = named(new QPushButton(QStringLiteral("<"), panel3), QStringLiteral("sb1"));
    m_sb2 = named(new QPushButton(QStringLiteral(">"), panel3), QStringLiteral("sb2"));
    for (QPushButton* button : {m_sb1, m_sb2}) {
        QFont bold = button->font();
        bold.setBold(true);
        button->setFont(bold);
        button->setFixedSize(32, 24);
        // The arrow keys belong to the picture list, not to the focused button.
        button->setFocusPolicy(Qt::NoFocus);
    }
    auto* top = new QHBoxLayout(panel3);
    top->setContentsMargins(6, 4, 6, 4);
    top->addWidget(hint);
    top->addStretch();
    top->addWidget(m_sb1);
    top->addWidget(m_sb2);

    // Hidden until refresh shows it, when the browser reports a tip.
    m_ptip = named(new QWidget(this), QStringLiteral("ptip"));
    m_ptip->setFixedHeight(25);
    m_ptip->hide();
    m_Labeltip = named(new QLabel(m_ptip), QStringLiteral("Labeltip"));
    m_Labeltip->setAlignment(Qt::AlignCenter);
    auto* tip = new QHBoxLayout(m_ptip);
    tip->setContentsMargins(0, 0, 0, 0);
    tip->addWidget(m_Labeltip);

    m_Image1 = named(new PictureArea(this), QStringLiteral("Image1"));

    auto* bottomPanel = named(new QWidget(this), QStringLiteral("Panel1"));
    m_BitBtn5 = named(new QPushButton(QStringLiteral("保存图片"), bottomPanel), QStringLiteral("BitBtn5"));
    m_BitBtn2 = named(new QPushButton(QStringLiteral("关闭"), bottomPanel), QStringLiteral("BitBtn2"));
    // ML and UL are never shown: they carry the starting server id and the chat hash, and FormShow
    // reads ML's text.
    m_ML = named(new QLabel(serverId, bottomPanel), QStringLiteral("ML"));
    m_UL = named(new QLabel(m_browser.source().chatHash, bottomPanel), QStringLiteral("UL"));
    m_ML->hide();
    m_UL->hide();
    // Plain text, so ids are shown literally and never read as markup.
    for (QLabel* label : {m_ML, m_UL})
        label->setTextFormat(Qt::PlainText);
    auto* bottom = new QHBoxLayout(bottomPanel);
    bottom->setContentsMargins(6, 4, 6, 6);
    bottom->addStretch();
    bottom->addWidget(m_BitBtn5);
    bottom->addWidget(m_BitBtn2);
    bottom->addWidget(m_ML);
    bottom->addWidget(m_UL);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel3);
    layout->addWidget(m_ptip);
    // Stretch factor 1 gives the picture area all spare height.
    layout->addWidget(m_Image1, 1);
    layout->addWidget(bottomPanel);

    connect(m_sb1, &QPushButton::clicked, this, &TForm3::sb1Click);
    connect(m_sb2, &QPushButton::clicked, this, &TForm3::sb2Click);
    connect(m_BitBtn5, &QPushButton::clicked, this, &TForm3::BitBtn5Click);
    connect(m_BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    // A click on the picture closes the window, the same as the close button.
    connect(m_Image1, &PictureArea::clicked, this, &QWidget::close);

    // Installed on the whole application so arrow keys reach eventFilter whichever child has
    // focus; the destructor removes it again.
    qApp->installEventFilter(this);
    closeOnEscape(this);
}

TForm3::TForm3(AppContext& context, std::unique_ptr<PictureList> list, PictureViewerState& state,
               PictureBrowser::Source source, int picIndex, QWidget* parent)
    : TForm3(context, std::move(list), state, std::move(source), QString(), parent) {
    // Set even when picIndex is -1, so FormShow passes that -1 to startAt instead of searching by
    // server id. ML gets that row's server id, which is empty for a row outside the list.
    m_startIndex = picIndex;
    m_ML->setText(m_list->serverId(picIndex));
}

TForm3::~TForm3() {
    qApp->removeEventFilter(this);
}

void TForm3::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts the browser, so hiding and showing again keeps the current
    // picture.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm3::FormShow() {
    // An index from the second constructor wins over the server id in ML.
    if (m_startIndex)
        m_browser.startAt(*m_startIndex);
    else
        m_browser.start(m_ML->text());
    refresh();
}

void TForm3::sb1Click() {
    m_browser.previous();
    refresh();
}

void TForm3::sb2Click() {
    m_browser.next();
    refresh();
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    // Arrow keys step through the pictures wherever the focus is in this window; the save dialog
    // and other windows keep theirs.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            if (key == Qt::Key_Left)
                m_browser.leftKey();
            else
                m_browser.rightKey();
            refresh();
            // Returning true swallows the key, so the focused widget does not act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm3::BitBtn5Click() {
    // savePng itself returns at once for a null picture, and refresh disables this button in that
    // case.
    SavePictureDialog::savePng(m_context.dialogs, this, m_Image1->picture());
}

// Every widget's state is derived from the browser here, so each step that moves the browser calls
// this once afterwards.
void TForm3::refresh() {
    m_sb1->setEnabled(m_browser.previousEnabled());
    m_sb2->setEnabled(m_browser.nextEnabled());
    m_ptip->setVisible(m_browser.tipVisible());
    m_Labeltip->setText(m_browser.tipText());
    // The tip colour goes through the palette's WindowText role, which QLabel uses to draw its
    // text.
    QPalette palette = m_Labeltip->palette();
    palette.setColor(QPalette::WindowText, m_browser.tipColor());
    m_Labeltip->setPalette(palette);
    m_Image1->setPicture(m_browser.picture());
    m_BitBtn5->setEnabled(!m_browser.picture().isNull());
}

/*
 * Builds the fixed-layout advanced export window for one chat's rows and runs a paged HTML export
 * from it. Clicking one of eight style previews stores the style in ExportState and moves the
 * highlight frame. cxButton3Click asks for a file, obtains page templates from the configured
 * servers, then drives PagedExport with MediaExport, mapping its hooks onto the two progress bars.
 * openAdvancedExport refuses an empty model.
 */
#include "export/AdvancedExportWindow.h"

#include "base/Dialogs.h"
#include "base/IniSettings.h"
#include "base/ServerAddresses.h"
#include "browse/LazyResultModel.h"
#include "export/ExportNotice.h"
#include "export/ExportState.h"
#include "export/GridExportAction.h"
#include "export/MediaExport.h"
#include "export/ModelExportRows.h"
#include "export/PageLayout.h"
#include "export/PageTemplates.h"
#include "export/PagedExport.h"
#include "export/PagedExportSetup.h"
#include "export/StylePreview.h"
#include "online/HttpFetch.h"
#include "uikit/AppContext.h"
#include "uikit/BusyWindow.h"
#include "uikit/WindowOpener.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <optional>

namespace {

// Image number -> style: the previews are numbered as they were placed, not as they are shown.
constexpr int kStyleOfImage[] = {1, 3, 2, 4, 7, 8, 6, 5};

// Creates a child label at a fixed geometry; an empty style leaves the default look.
QLabel* label(QWidget* parent, const QString& text, const QRect& geometry, const QString& style = {}) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

}  // namespace

// imageNumber is 1-based and must be in 1..8. For example, image 2 gives kStyleOfImage[1], style
// 3.
int TForm11::styleOfImage(int imageNumber) {
    return kStyleOfImage[imageNumber - 1];
}

TForm11::TForm11(AppContext& context, AdvancedExportInput input, QWidget* parent)
    : QDialog(parent), m_context(context), m_input(std::move(input)) {
    setObjectName(QStringLiteral("TForm11"));
    setWindowTitle(QStringLiteral("高级导出"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(600, 352);

    cxProgressBar1 = new QProgressBar(this);
    cxProgressBar1->setGeometry(0, 0, 600, 10);
    cxProgressBar1->setTextVisible(false);
    cxProgressBar1->setValue(0);

    ACheckBox1 = new QCheckBox(QStringLiteral("导出语音到页面"), this);
    ACheckBox1->setGeometry(24, 22, 130, 22);
    ACheckBox1->setChecked(true);
    ICheckBox1 = new QCheckBox(QStringLiteral("导出图片到页面"), this);
    ICheckBox1->setGeometry(164, 22, 130, 22);
    ICheckBox1->setChecked(true);
    PageCheckBox1 = new QCheckBox(QStringLiteral("分页导出"), this);
    PageCheckBox1->setGeometry(304, 22, 90, 22);
    PageCheckBox1->setChecked(true);
    label(this, QStringLiteral("每页显示"), QRect(398, 22, 56, 22));
    PageComboBox1 = new QComboBox(this);
    PageComboBox1->setGeometry(456, 21, 72, 24);
    // The page-size choices come from PageLayout, and the first one is selected.
    for (const int choice : PageLayout::kPerPageChoices)
        PageComboBox1->addItem(QString::number(choice));
    PageComboBox1->setCurrentIndex(0);
    label(this, QStringLiteral("条记录"), QRect(532, 22, 50, 22));

    label(this, QStringLiteral("点击选择您喜欢的页面样式！"), QRect(24, 52, 300, 20),
          QStringLiteral("font-weight:bold;color:grey"));

    // The 129×79 frame is 4 px larger than a 125×75 preview; moveFrameTo puts it 2 px up and left,
    // so its 2 px border surrounds the preview.
    Shape5 = new QFrame(this);
    Shape5->setStyleSheet(QStringLiteral("border:2px solid rgb(255,185,65);background:transparent"));
    Shape5->resize(129, 79);
    // Place left to right, top row then bottom row, by image number.
    const int placeOfImage[] = {0, 2, 1, 3, 6, 7, 5, 4};
    // For example, image 5 sits at place 6: column 6 % 4 = 2 and row 6 / 4 = 1, so at (304, 172).
    for (int number = 1; number <= 8; ++number) {
        const int place = placeOfImage[number - 1];
        QLabel* preview = new QLabel(this);
        preview->setObjectName(QStringLiteral("Image%1").arg(number));
        preview->setGeometry(24 + (place % 4) * 140, 80 + (place / 4) * 92, 125, 75);
        preview->setPixmap(stylePreview(styleOfImage(number)));
        preview->setCursor(Qt::PointingHandCursor);
        preview->setToolTip(QStringLiteral("点击查看演示页面"));
        // The filter turns a mouse release on the preview into ImageClick.
        preview->installEventFilter(this);
        m_images.append(preview);
    }
    // The style picked last outlives the window: the frame marks the one the next export uses.
    for (int number = 1; number <= 8; ++number)
        if (styleOfImage(number) == ExportState::pageStyle())
            moveFrameTo(m_images.at(number - 1));
    // The previews were created after the frame and would cover it; raising the frame draws it
    // above them.
    Shape5->raise();

    cxButton3 = new QPushButton(QStringLiteral("开始导出"), this);
    cxButton3->setGeometry(480, 262, 96, 28);
    cxButton3->setDefault(true);
    connect(cxButton3, &QPushButton::clicked, this, [this] { cxButton3Click(); });

    cxProgressBar2 = new QProgressBar(this);
    cxProgressBar2->setGeometry(0, 296, 600, 10);
    cxProgressBar2->setTextVisible(false);
    cxProgressBar2->setValue(0);

    // m_note and m_notice share one geometry; m_note is hidden once the notice reports written
    // pages.
    m_note = label(this,
                   QStringLiteral("导出的页面包含文字、图片、语音，可直接查看图片，播放语音，Html文件可直接用"
                                  "浏览器打开，可存储在任何地方，甚至可以上传到网站服务器实现在线访问，"
                                  "妈妈再也不用担心我丢失记录了！"),
                   QRect(12, 308, 576, 40), QStringLiteral("font-weight:bold;color:green"));
    m_note->setWordWrap(true);
    m_notice = new ExportNotice(m_context.dialogs, this);
    m_notice->setGeometry(12, 308, 576, 40);
}

void TForm11::moveFrameTo(QLabel* preview) {
    Shape5->move(preview->x() - 2, preview->y() - 2);
}

void TForm11::ImageClick(int imageNumber) {
    ExportState::setPageStyle(styleOfImage(imageNumber));
    moveFrameTo(m_images.at(imageNumber - 1));
}

// A release on any preview selects it and consumes the event; every other object and event goes to
// QDialog.
bool TForm11::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const qsizetype at = m_images.indexOf(qobject_cast<QLabel*>(watched));
        if (at >= 0) {
            ImageClick(static_cast<int>(at) + 1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Returns the written page files. It is empty when the user cancels the save dialog, declines the
// replace, the templates cannot be obtained, or PagedExport writes none.
QStringList TForm11::cxButton3Click() {
    int filter = 0;
    QString chosen = m_context.dialogs.saveFile(this, QString(), QString(),
                                                {QStringLiteral("网页文件 (*.html)")}, &filter);
    if (chosen.isEmpty())
        return {};
    // typed keeps the name as entered, so confirmReplace can tell it from the completed one; for
    // example, "log" becomes "log.html".
    const QString typed = chosen;
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".html");
    if (!m_context.dialogs.confirmReplace(this, typed, chosen))
        return {};

    // With a busy window, the scope shows it; without one, the dialog itself is disabled. Either
    // way, Enable re-enables the window on every return path, the early ones below included.
    std::optional<BusyScope> busy;
    if (m_context.busy)
        busy.emplace(*m_context.busy, this, QStringLiteral("正在导出记录，请稍候..."));
    else
        setEnabled(false);
    struct Enable {
        QWidget* window;
        ~Enable() { window->setEnabled(true); }
    } enableAgain{this};
    // processEvents lets the tip paint while the fetch blocks this thread.
    auto tip = [this](const QString& text) {
        if (m_context.busy)
            m_context.busy->setTip(text);
        BusyScope::processEvents();
    };

    const int style = ExportState::pageStyle();
    const QStringList servers = ServerAddresses(m_context.settings).templateServers();
    // The fetch lambda turns a FetchError into text starting with kFetchErrorPrefix, so every
    // failure comes back as a string for isUsable to judge; it is then shown after the fixed
    // message.
    const QString answer = PageTemplates::obtain(
        servers, style,
        [](const QString& url, const QString& marker) {
            try {
                return FetchMarkedText(url, marker, true);
            } catch (const FetchError& error) {
                return QString::fromUtf16(kFetchErrorPrefix) + error.message();
            }
        },
        [&](int j) { tip(PageTemplates::tipBeforeTry(j)); });
    if (!PageTemplates::isUsable(answer)) {
        m_context.dialogs.messageBox(
            this, QStringLiteral("提示"),
            QStringLiteral("头文件获取失败，请检查您的网络连接设置后再次尝试导出！\r") + answer,
            Dialogs::Icon::Error, Dialogs::Buttons::Ok);
        return {};
    }
    tip(QStringLiteral("正在导出记录，请稍候..."));

    // The rows per page come from the combo's text, and the display name from the input's two
    // labels.
    PagedExport::Options options =
        PagedExportSetup::pages(chosen, PageComboBox1->currentText().toInt(), PageCheckBox1->isChecked(),
                                PageLayout::displayName(m_input.label4, m_input.label3), answer);
    options.pictures = ICheckBox1->isChecked();
    options.voice = ACheckBox1->isChecked();
    // A missing FaceFolder entry gives an empty URL.
    options.faceFolderUrl =
        m_context.settings.readString(QStringLiteral("Servers"), QStringLiteral("FaceFolder"), {});
    const QString audioHelp =
        ServerAddresses(m_context.settings).webSitePage(QStringLiteral("help/audio.html"));
    // Without a help page address, the option keeps its default.
    if (!audioHelp.isEmpty())
        options.audioHelpUrl = audioHelp;

    MediaExport::Settings media = PagedExportSetup::media(m_input.accountPath, m_input.chatHash,
                                                          m_input.mediaStamp, PageLayout::folderOf(chosen));
    // The rows are read on another thread while this one writes pages: a click that opened
    // another chat meanwhile would change the rows under it.
    media.conversion.processEvents = [] { BusyScope::processEventsWithoutInput(); };
    media.warn = [this](const QString& text) { m_context.dialogs.warning(this, text); };
    media.error = [this](const QString& text, const QString& detail) {
        m_context.dialogs.error(this, text, detail);
    };
    MediaExport mediaExport(media);

    // Bar 2 counts pages and bar 1 counts rows within the current page; bar 1 is reset at each
    // page's start.
    PagedExport::Hooks hooks;
    hooks.started = [this](int pages) {
        cxProgressBar2->setRange(0, pages);
        cxProgressBar2->setValue(0);
    };
    hooks.pageStarted = [this](int rows) {
        cxProgressBar1->setRange(0, rows);
        cxProgressBar1->setValue(0);
    };
    hooks.rowsDone = [this](int done) { cxProgressBar1->setValue(done); };
    hooks.pageDone = [this](int page) { cxProgressBar2->setValue(page); };
    hooks.processEvents = [] { BusyScope::processEventsWithoutInput(); };

    ModelExportRows rows(*m_input.model);
    PagedExport run(options, mediaExport, hooks);
    const QStringList pages = run.run(rows);
    // The notice shows the model's row count and the first page written.
    if (!pages.isEmpty()) {
        m_note->hide();
        m_notice->showWritten(m_input.model->rowCount(), pages.first());
    }
    return pages;
}

TForm11* openAdvancedExport(AppContext& context, QWidget* parent, QPointer<TForm11>& slot,
                            const AdvancedExportInput& input) {
    // A null model and a model with no rows both get the same warning, and no window is opened.
    if (!input.model || input.model->rowCount() == 0) {
        context.dialogs.warning(parent, nothingToExportText());
        return nullptr;
    }
    return openWindowOnce<TForm11>(slot, [&] { return new TForm11(context, input, parent); });
}

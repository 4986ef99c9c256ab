/*
 * Drives the picture viewer, the text window and the avatar window through their widgets, keys and
 * scripted dialogs, checking what each shows and what it writes to disk. init gives each test a
 * fresh temporary account folder, settings file, ScriptedDialogs and AppContext, and cleanup
 * deletes every top-level window so no test sees another's. Pictures are written to the
 * StoreLayout paths of one chat before a viewer opens, and the viewer finds them there by message
 * id. Each MediaWindows opener takes a QPointer slot and returns the same window while it lives.
 * The slot turns null once the window is deleted after closing. ScriptedDialogs answers save and
 * question dialogs from queued answers and records the boxes shown.
 */
#include "PictureBytes.h"
#include "RecordFixture.h"
#include "ScriptedDialogs.h"
#include "base/IniSettings.h"
#include "media/AvatarWindow.h"
#include "media/LongTextEdit.h"
#include "media/MediaWindows.h"
#include "media/PictureArea.h"
#include "media/PictureViewer.h"
#include "media/PictureViewerState.h"
#include "media/PlainPictureList.h"
#include "media/TextWindow.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"
#include "uikit/AppContext.h"
#include "uikit/ClickableLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

using fixture::ImageFormat;

namespace {
// The chat key is the hex MD5 of a fixed id; the viewer's UL label shows this value unchanged.
const QString kChat = Md5Hex("wxid_windows");

// Each pixel varies with x and y, giving a non-empty picture of any size for windows that only
// need some image.
QImage gradient(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    return image;
}

// A white picture in a red frame: the frame shows on all four sides only when nothing is cut off.
QImage framed(QSize size) {
    // The red fill covers the whole picture, then white covers all but an 8-pixel border.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::red);
    painter.fillRect(QRect(QPoint(0, 0), size).adjusted(8, 8, -8, -8), Qt::white);
    return image;
}

// The loose bounds accept a red pixel softened by scaling, while white and black fail.
bool reddish(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}
}  // namespace

class TestMediaWindows : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void viewerShowsTheClickedPicture();
    void viewerButtonsAndArrowKeys();
    void viewerListOfOneDisablesBoth();
    void viewerOpensAtTheOpenersPosition();
    void viewerClickOnPictureCloses();
    void viewerSavesAsPng_data();
    void viewerSavesAsPng();
    void viewerSaveRefusedReplaceWritesNothing();
    void viewerWithoutPictureSavesNothing();
    void viewerMissingPictureClearsAndRefusesSave();
    void viewerEmptyList();
    void textWindowShowsTheWholeText();
    void textWindowOpensOnce();
    void longLinePieces_data();
    void longLinePieces();
    void textWindowHoldsAHugeLine();
    void avatarWindowFitsWholeAndSavesWhole_data();
    void avatarWindowFitsWholeAndSavesWhole();
    void avatarWindowClickCloses();
    void noAvatarShowsNotice();
    void escapeClosesEachWindow_data();
    void escapeClosesEachWindow();

  private:
    // Ends with a slash, the form the StoreLayout path functions are given here.
    QString accountPath() const { return m_dir->filePath("acc") + "/"; }
    // Holds the account folder, the chat key and the temporary folder created in init.
    PictureBrowser::Source source() const { return {accountPath(), kChat, m_dir->filePath("temp")}; }
    TForm3* openViewer(QList<PlainPictureList::Entry> entries, const QString& serverId);

    // Recreated in init, so each test starts with an empty account folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<IniSettings> m_settings;
    // Reset in init. Tests queue saveAnswers and answers before a save and read boxes afterwards.
    ScriptedDialogs m_dialogs;
    // Built over the current settings and dialogs, so init recreates it after them.
    std::unique_ptr<AppContext> m_context;
    // Carries the viewer's index across openings within one test; reopening at -1 relies on it.
    PictureViewerState m_state;
    // Filled by openPictureViewer and cleared by QPointer when the viewer is deleted.
    QPointer<TForm3> m_viewer;
};

void TestMediaWindows::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QDir().mkpath(m_dir->filePath("temp"));
    m_settings = std::make_unique<IniSettings>(m_dir->filePath("settings.ini"));
    // Assigning a fresh object drops the answers and boxes left by an earlier test.
    m_dialogs = ScriptedDialogs();
    m_context = std::make_unique<AppContext>(AppContext{*m_settings, m_dialogs, nullptr, {}});
    // Every field starts zeroed unless a test sets it.
    m_state = {};
}

void TestMediaWindows::cleanup() {
    // Every window still open is deleted here, which also nulls m_viewer.
    for (QWidget* window : QApplication::topLevelWidgets())
        delete window;
    // Checks that deleting the windows cleared the viewer slot.
    QVERIFY(!m_viewer);
}

// The serverId picks the starting entry. Each entry pairs the id used in file paths with the id
// the viewer shows, so {"2","72"} shows 72 and reads files under id 2.
TForm3* TestMediaWindows::openViewer(QList<PlainPictureList::Entry> entries, const QString& serverId) {
    return MediaWindows::openPictureViewer(m_viewer, *m_context,
                                           std::make_unique<PlainPictureList>(std::move(entries)), m_state,
                                           source(), serverId, nullptr);
}

void TestMediaWindows::viewerShowsTheClickedPicture() {
    // Entry 1 has a full picture and entry 2 only a thumbnail, so opening at 72 shows the 40×30
    // thumbnail with the tip.
    fixture::writePicture(StoreLayout::picturePath(accountPath(), kChat, "1"), ImageFormat::Jpeg,
                          {1200, 600});
    fixture::writePicture(StoreLayout::thumbnailPath(accountPath(), kChat, "2"), ImageFormat::Gif, {40, 30});
    TForm3* viewer = openViewer({{"1", "71"}, {"2", "72"}}, "72");
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QCOMPARE(viewer->windowTitle(), "图片展示");
    QCOMPARE(viewer->windowModality(), Qt::ApplicationModal);
    QCOMPARE(viewer->ML()->text(), "72");
    QCOMPARE(viewer->UL()->text(), kChat);
    QCOMPARE(m_state.PicIndex, 1);
    QCOMPARE(viewer->Image1()->picture().size(), QSize(40, 30));
    QVERIFY(viewer->ptip()->isVisible());
    QCOMPARE(viewer->Labeltip()->text(), "该图片没有传输成功，只找到预览缩略图");
    // The missing-transfer tip is dark red; the end-of-list tips are green.
    QCOMPARE(viewer->Labeltip()->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    // A small picture is shown at most doubled, centred.
    const QRect shown = viewer->Image1()->pictureRect();
    // 40×30 doubled gives 80×60. The centre may be off by one pixel from rounding.
    QCOMPARE(shown.size(), QSize(80, 60));
    QVERIFY(qAbs(shown.center().x() - viewer->Image1()->rect().center().x()) <= 1);

    // sb1 steps back to entry 0, which has its full 1200×600 picture, so the tip hides.
    viewer->sb1Click();
    QCOMPARE(viewer->Image1()->picture().size(), QSize(1200, 600));
    QVERIFY(!viewer->ptip()->isVisible());
    // A large picture shrinks to the area's width, keeping its shape.
    const QRect large = viewer->Image1()->pictureRect();
    QCOMPARE(large.width(), viewer->Image1()->width());
    // For the 2:1 picture, height × 2 must stay within two pixels of the width after rounding.
    QVERIFY(qAbs(large.height() * 2 - large.width()) <= 2);
}

void TestMediaWindows::viewerButtonsAndArrowKeys() {
    for (const char* id : {"1", "2", "3"})
        fixture::writePicture(StoreLayout::picturePath(accountPath(), kChat, id), ImageFormat::Png, {50, 50});
    // Opening at 71 starts at index 0, so only the forward button is enabled.
    TForm3* viewer = openViewer({{"1", "71"}, {"2", "72"}, {"3", "73"}}, "71");
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QVERIFY(!viewer->sb1()->isEnabled());
    QVERIFY(viewer->sb2()->isEnabled());

    QTest::mouseClick(viewer->sb2(), Qt::LeftButton);
    QCOMPARE(m_state.PicIndex, 1);
    QVERIFY(viewer->sb1()->isEnabled());

    // The arrow keys work wherever the focus is in the viewer.
    viewer->BitBtn2()->setFocus();
    // The right arrow goes to the focused button, not to the window, and still moves on.
    QTest::keyClick(viewer->BitBtn2(), Qt::Key_Right);
    QCOMPARE(m_state.PicIndex, 2);
    QVERIFY(!viewer->sb2()->isEnabled());
    QVERIFY(!viewer->ptip()->isVisible());

    // At the last picture the index stays where it is and a green tip appears instead.
    QTest::keyClick(viewer, Qt::Key_Right);
    QCOMPARE(m_state.PicIndex, 2);
    QVERIFY(viewer->ptip()->isVisible());
    QCOMPARE(viewer->Labeltip()->text(), "已经是最后一张了！");
    QCOMPARE(viewer->Labeltip()->palette().color(QPalette::WindowText), QColor(0, 128, 0));

    // Two left presses reach the first picture; a third shows the matching first-picture tip.
    QTest::keyClick(viewer, Qt::Key_Left);
    QTest::keyClick(viewer, Qt::Key_Left);
    QCOMPARE(m_state.PicIndex, 0);
    QVERIFY(!viewer->sb1()->isEnabled());
    QVERIFY(viewer->sb2()->isEnabled());
    QTest::keyClick(viewer, Qt::Key_Left);
    QCOMPARE(viewer->Labeltip()->text(), "已经是第一张了！");

    // Other keys pass on: the close button still answers the space bar.
    viewer->BitBtn2()->setFocus();
    // Space on the focused close button must close the window, so the viewer's key handling lets
    // it through.
    QTest::keyClick(viewer->BitBtn2(), Qt::Key_Space);
    QTRY_VERIFY(!m_viewer);
}

void TestMediaWindows::viewerListOfOneDisablesBoth() {
    // With one entry both buttons are off, and the right arrow only shows the tip.
    fixture::writePicture(StoreLayout::picturePath(accountPath(), kChat, "1"), ImageFormat::Bmp, {20, 20});
    TForm3* viewer = openViewer({{"1", "71"}}, "71");
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QVERIFY(!viewer->sb1()->isEnabled());
    QVERIFY(!viewer->sb2()->isEnabled());
    QTest::keyClick(viewer, Qt::Key_Right);
    QCOMPARE(viewer->Labeltip()->text(), "已经是最后一张了！");
    QCOMPARE(m_state.PicIndex, 0);
}

void TestMediaWindows::viewerOpensAtTheOpenersPosition() {
    fixture::writePicture(StoreLayout::picturePath(accountPath(), kChat, "1"), ImageFormat::Png, {11, 11});
    fixture::writePicture(StoreLayout::picturePath(accountPath(), kChat, "2"), ImageFormat::Png, {22, 22});
    // This overload takes a list position instead of a server id.
    TForm3* viewer = MediaWindows::openPictureViewer(
        m_viewer, *m_context, std::make_unique<PlainPictureList>(PlainPictureList{{"1", "71"}, {"2", "72"}}),
        m_state, source(), 1, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QCOMPARE(m_state.PicIndex, 1);
    QCOMPARE(viewer->ML()->text(), "72");
    QCOMPARE(viewer->Image1()->picture().size(), QSize(22, 22));
    QVERIFY(viewer->sb1()->isEnabled());
    QVERIFY(!viewer->sb2()->isEnabled());
    viewer->close();
    QTRY_VERIFY(!m_viewer);

    // Not in the list: the position of the last showing.
    viewer = MediaWindows::openPictureViewer(
        m_viewer, *m_context, std::make_unique<PlainPictureList>(PlainPictureList{{"1", "71"}, {"2", "72"}}),
        m_state, source(), -1, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    // PicIndex is still 1 from the first opening, and the viewer shows that entry.
    QCOMPARE(m_state.PicIndex, 1);
    QCOMPARE(viewer->Image1()->picture().size(), QSize(22, 22));
}

void TestMediaWindows::viewerClickOnPictureCloses() {
    fixture::writePicture(StoreLayout::picturePath(accountPath(), kChat, "1"), ImageFormat::Jpeg, {100, 100});
    TForm3* viewer = openViewer({{"1", "71"}}, "71");
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    // Opening again while the viewer lives returns the same window.
    QCOMPARE(openViewer({{"1", "71"}}, "71"), viewer);
    // Clicking in the picture's centre closes the viewer. The state keeps its last index and a
    // count of 1.
    QTest::mouseClick(viewer->Image1(), Qt::LeftButton, {}, viewer->Image1()->rect().center());
    QTRY_VERIFY(!m_viewer);
    QCOMPARE(m_state.PicIndex, 0);
    QCOMPARE(m_state.PicCount, 1);
}

void TestMediaWindows::viewerSavesAsPng_data() {
    // chosen is the save dialog's answer; written is the file expected on disk.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("jpg becomes png") << "saved.jpg"
                                     << "saved.png";
    QTest::newRow("no extension") << "saved"
                                  << "saved.png";
    QTest::newRow("png") << "saved.png"
                         << "saved.png";
}

void TestMediaWindows::viewerSavesAsPng() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    fixture::writePicture(StoreLayout::picturePath(accountPath(), kChat, "1"), ImageFormat::Jpeg, {90, 70});
    TForm3* viewer = openViewer({{"1", "71"}}, "71");
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    m_dialogs.saveAnswers = {m_dir->filePath(chosen)};
    QTest::mouseClick(viewer->BitBtn5(), Qt::LeftButton);
    // The bytes start with the PNG signature whatever extension was picked.
    QVERIFY(PictureBytes::readFile(m_dir->filePath(written)).startsWith("\x89PNG"));
    QCOMPARE(QImage(m_dir->filePath(written)).size(), QSize(90, 70));
    if (chosen != written)
        QVERIFY(!QFileInfo::exists(m_dir->filePath(chosen)));
    // A target that does not exist yet raises no question box.
    QVERIFY(m_dialogs.boxes.isEmpty());
}

void TestMediaWindows::viewerSaveRefusedReplaceWritesNothing() {
    fixture::writePicture(StoreLayout::picturePath(accountPath(), kChat, "1"), ImageFormat::Png, {30, 30});
    // This file already sits at the name the save will end up with.
    PictureBytes::writeFile(m_dir->filePath("keep.png"), "the user's own file");
    TForm3* viewer = openViewer({{"1", "71"}}, "71");
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    // Choosing keep.jpg still targets keep.png, so the existing file raises a replace question. No
    // keeps its bytes.
    m_dialogs.saveAnswers = {m_dir->filePath("keep.jpg")};
    m_dialogs.answers = {Dialogs::Answer::No};
    viewer->BitBtn5Click();
    QCOMPARE(m_dialogs.boxes.size(), 1);
    QCOMPARE(PictureBytes::readFile(m_dir->filePath("keep.png")), QByteArray("the user's own file"));

    m_dialogs.saveAnswers = {m_dir->filePath("keep.jpg")};
    // Yes overwrites it with the PNG.
    m_dialogs.answers = {Dialogs::Answer::Yes};
    viewer->BitBtn5Click();
    QVERIFY(PictureBytes::readFile(m_dir->filePath("keep.png")).startsWith("\x89PNG"));

    // Saving into a folder that does not exist fails with an error box.
    m_dialogs.saveAnswers = {m_dir->filePath("no such folder/x.png")};
    viewer->BitBtn5Click();
    QCOMPARE(m_dialogs.lastCaption(), "错误");
}

void TestMediaWindows::viewerWithoutPictureSavesNothing() {
    // No files at all are written for either entry.
    TForm3* viewer = openViewer({{"1", "71"}, {"2", "72"}}, "71");
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QCOMPARE(viewer->Labeltip()->text(), "该图片没有传输成功");
    QVERIFY(viewer->Image1()->picture().isNull());
    // Save is disabled, and calling its handler directly still writes nothing.
    QVERIFY(!viewer->BitBtn5()->isEnabled());
    m_dialogs.saveAnswers = {m_dir->filePath("x.png")};
    viewer->BitBtn5Click();
    QVERIFY(!QFileInfo::exists(m_dir->filePath("x.png")));
}

void TestMediaWindows::viewerMissingPictureClearsAndRefusesSave() {
    fixture::writePicture(StoreLayout::picturePath(accountPath(), kChat, "1"), ImageFormat::Png, {40, 40});
    TForm3* viewer = openViewer({{"1", "71"}, {"2", "72"}}, "71");
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QCOMPARE(viewer->Image1()->picture().size(), QSize(40, 40));
    QVERIFY(viewer->BitBtn5()->isEnabled());

    // The second message's files are all missing: its tip, and not the first message's picture.
    QTest::keyClick(viewer, Qt::Key_Right);
    QCOMPARE(viewer->Labeltip()->text(), "该图片没有传输成功");
    // The first entry's picture must not stay after stepping to a message that has none.
    QVERIFY(viewer->Image1()->picture().isNull());
    QVERIFY(!viewer->BitBtn5()->isEnabled());
    m_dialogs.saveAnswers = {m_dir->filePath("wrong.png")};
    viewer->BitBtn5Click();
    QVERIFY(!QFileInfo::exists(m_dir->filePath("wrong.png")));
    QVERIFY(m_dialogs.boxes.isEmpty());

    // Back on entry 0, the picture and the save button return.
    QTest::keyClick(viewer, Qt::Key_Left);
    QCOMPARE(viewer->Image1()->picture().size(), QSize(40, 40));
    QVERIFY(viewer->BitBtn5()->isEnabled());
}

void TestMediaWindows::viewerEmptyList() {
    // These values cannot come from an empty list; opening and the arrow keys must leave PicIndex
    // at 3.
    m_state = {3, 5};
    TForm3* viewer = openViewer({}, "71");
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QVERIFY(!viewer->sb1()->isEnabled());
    QVERIFY(!viewer->sb2()->isEnabled());
    QTest::keyClick(viewer, Qt::Key_Left);
    QTest::keyClick(viewer, Qt::Key_Right);
    // Neither arrow shows a tip when there is nothing to step through.
    QVERIFY(!viewer->ptip()->isVisible());
    QVERIFY(viewer->Image1()->picture().isNull());
    QCOMPARE(m_state.PicIndex, 3);
}

void TestMediaWindows::textWindowShowsTheWholeText() {
    QStringList lines;
    // Forty long lines, each of which wraps in the narrow window.
    for (int i = 1; i <= 40; ++i)
        lines << QString("第 %1 行：一段很长的消息文字，会在窗口里自动换行显示出来").arg(i);
    const QString text = lines.join("\n");
    QPointer<TForm2> slot;
    TForm2* window = MediaWindows::openTextWindow(slot, text, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), "文字窗口");
    // The window is a fixed 394×181. The 40 wrapped lines overflow it, so the vertical scroll bar
    // shows.
    QCOMPARE(window->size(), QSize(394, 181));
    QCOMPARE(window->windowModality(), Qt::ApplicationModal);
    QPlainTextEdit* memo = window->Memo1();
    QCOMPARE(memo->toPlainText(), text);
    QCOMPARE(memo->document()->blockCount(), 40);
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(memo->verticalScrollBar()->isVisible());
    QVERIFY(memo->verticalScrollBar()->maximum() > 0);
    // Wrapping at the widget width leaves nothing to scroll sideways.
    QCOMPARE(memo->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(memo->font().pixelSize(), 14);

    // Typing changes nothing.
    QTest::keyClicks(memo, "xyz");
    QCOMPARE(memo->toPlainText(), text);
}

void TestMediaWindows::textWindowOpensOnce() {
    QPointer<TForm2> slot;
    TForm2* first = MediaWindows::openTextWindow(slot, "first", nullptr);
    // A second open while the first window lives returns it and keeps its text.
    QCOMPARE(MediaWindows::openTextWindow(slot, "second", nullptr), first);
    QCOMPARE(first->Memo1()->toPlainText(), "first");
    first->close();
    // The slot nulls only once the closed window is deleted, hence the polled wait.
    QTRY_VERIFY(!slot);
    TForm2* next = MediaWindows::openTextWindow(slot, "third", nullptr);
    QCOMPARE(next->Memo1()->toPlainText(), "third");
}

void TestMediaWindows::longLinePieces_data() {
    // Lengths are in UTF-16 code units. continued marks a piece that carries on the line before it
    // without a newline between them.
    const qsizetype chunk = LongTextEdit::kLineChunk;
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qsizetype>>("lengths");
    QTest::addColumn<QList<bool>>("continued");
    QTest::newRow("short lines stay")
        << "a\n\nbc" << QList<qsizetype>{1, 0, 2} << QList<bool>{false, false, false};
    QTest::newRow("exactly one chunk")
        << QString(chunk, 'x') << QList<qsizetype>{chunk} << QList<bool>{false};
    QTest::newRow("no space: hard cut")
        << QString(chunk * 2 + 5, 'x') << QList<qsizetype>{chunk, chunk, 5} << QList<bool>{false, true, true};
    // The break goes after the last space before the limit.
    QString words = QString(chunk - 10, 'x') + " " + QString(chunk, 'y');
    // The chunk-10 x's plus the space make a first piece of chunk-9; the chunk y's follow as a
    // continued piece.
    QTest::newRow("after a space") << words << QList<qsizetype>{chunk - 9, chunk} << QList<bool>{false, true};
    // A character outside the basic plane is never cut in two.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // The x's fill positions 0 to chunk-2 and the pair takes chunk-1 and chunk. Cutting at chunk
    // would split it, so the cut moves back to chunk-1, and the pair plus z make the 3-unit rest.
    QTest::newRow("surrogate pair at the limit")
        << QString(chunk - 1, 'x') + emoji + "z" << QList<qsizetype>{chunk - 1, 3}
        << QList<bool>{false, true};
    // Splitting works per line: hi stays whole, and the second line splits into chunk and 1, with
    // only the 1 continuing.
    QTest::newRow("long line after a short one")
        << "hi\n" + QString(chunk + 1, 'x') << QList<qsizetype>{2, chunk, 1}
        << QList<bool>{false, false, true};
}

void TestMediaWindows::longLinePieces() {
    QFETCH(QString, text);
    QFETCH(QList<qsizetype>, lengths);
    QFETCH(QList<bool>, continued);
    const QList<LongTextEdit::Piece> pieces = LongTextEdit::pieces(text);
    QList<qsizetype> gotLengths;
    QList<bool> gotContinued;
    QString joined;
    // Rebuilds the text, adding a newline only before pieces that start a new line.
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        gotLengths << pieces.at(i).text.size();
        gotContinued << pieces.at(i).continued;
        if (i > 0 && !pieces.at(i).continued)
            joined += '\n';
        joined += pieces.at(i).text;
    }
    QCOMPARE(gotLengths, lengths);
    QCOMPARE(gotContinued, continued);
    // The pieces must neither lose nor add characters.
    QCOMPARE(joined, text);
}

void TestMediaWindows::textWindowHoldsAHugeLine() {
    // Two megabytes on one line, with a line break and Windows line ends around it.
    QString line;
    // Short words, with a 3000-character run without spaces after every 997th word (i = 0, 997,
    // ...), so both the break after a space and the hard cut occur.
    for (int i = 0; line.size() < 2'000'000; ++i)
        line += QString("词%1 ").arg(i) + (i % 997 == 0 ? QString(3000, 'w') : QString());
    const QString text = "before\r\n" + line + "\nafter";
    QPointer<TForm2> slot;
    TForm2* window = MediaWindows::openTextWindow(slot, text, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    LongTextEdit* memo = window->Memo1();
    // The window turns \r\n into \n.
    const QString expected = "before\n" + line + "\nafter";
    QCOMPARE(memo->text(), expected);
    // More than 1000 blocks shows that the line was cut into pieces.
    QVERIFY(memo->document()->blockCount() > 1000);
    for (QTextBlock block = memo->document()->firstBlock(); block.isValid(); block = block.next())
        QVERIFY(block.length() <= LongTextEdit::kLineChunk + 1);

    // Copying gives the text without the box's breaks, whole or in part.
    memo->selectAll();
    memo->copy();
    // The clipboard gets the original line back, without the breaks between pieces.
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    QTextCursor cursor(memo->document());
    cursor.setPosition(3);
    // characterCount includes a final separator, so this ends three characters before the
    // document's end. Both ends fall in the short first and last lines, so the copy equals
    // expected without three characters at each end.
    cursor.setPosition(memo->document()->characterCount() - 1 - 3, QTextCursor::KeepAnchor);
    memo->setTextCursor(cursor);
    memo->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), expected.mid(3, expected.size() - 6));
    // Scrolls to the bottom, then renders the window and checks that a picture comes out.
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
    QVERIFY(window->grab().width() > 0);
    window->close();
}

void TestMediaWindows::avatarWindowFitsWholeAndSavesWhole_data() {
    // The image area is 132×132. A larger picture shrinks to fit and keeps its ratio: 300×150
    // scales by 132/300 to 132×66, and 100×400 by 132/400 to 33×132. Smaller pictures keep their
    // size.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("shownSize");
    QTest::newRow("200 square shrinks to the area") << QSize(200, 200) << QSize(132, 132);
    QTest::newRow("wide keeps its shape") << QSize(300, 150) << QSize(132, 66);
    QTest::newRow("tall keeps its shape") << QSize(100, 400) << QSize(33, 132);
    QTest::newRow("small stays at its own size") << QSize(64, 48) << QSize(64, 48);
}

void TestMediaWindows::avatarWindowFitsWholeAndSavesWhole() {
    QFETCH(QSize, size);
    QFETCH(QSize, shownSize);
    const QImage avatar = framed(size);
    QPointer<TForm9> slot;
    TForm9* window = MediaWindows::openAvatarWindow(slot, *m_context, avatar, nullptr);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), "大头像");
    // 132 wide and 167 high, with the 132×132 picture area at the top.
    QCOMPARE(window->size(), QSize(132, 167));
    QCOMPARE(window->Image1()->geometry(), QRect(0, 0, 132, 132));
    QCOMPARE(window->BitBtn5()->text(), "保存头像");
    QVERIFY(m_dialogs.boxes.isEmpty());

    // The frame shows on every side, from the top-left corner, and nothing lies beyond it.
    const QImage shown = window->Image1()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(132, 132));
    const QRect picture(QPoint(0, 0), shownSize);
    // The corners of the expected rectangle are red only if the picture fills it exactly from the
    // top-left.
    for (QPoint p : {picture.topLeft(), picture.topRight(), picture.bottomLeft(), picture.bottomRight()})
        QVERIFY2(reddish(shown.pixel(p)), qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
    // The centre is the white inside the frame.
    QVERIFY(!reddish(shown.pixel(picture.center())));
    if (shownSize.width() < 132)
        QVERIFY(!reddish(shown.pixel(shownSize.width() + 1, shownSize.height() / 2)));
    if (shownSize.height() < 132)
        QVERIFY(!reddish(shown.pixel(shownSize.width() / 2, shownSize.height() + 1)));

    // The answer asks for head.jpg; the window saves head.png.
    m_dialogs.saveAnswers = {m_dir->filePath("head.jpg")};
    QTest::mouseClick(window->BitBtn5(), Qt::LeftButton);
    const QImage saved(m_dir->filePath("head.png"));
    // The saved file equals the original avatar pixel for pixel, not the scaled copy that is
    // shown.
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), avatar);
    QVERIFY(!QFileInfo::exists(m_dir->filePath("head.jpg")));

    // Opening again brings the same window forward.
    QCOMPARE(MediaWindows::openAvatarWindow(slot, *m_context, gradient({10, 10}), nullptr), window);
}

void TestMediaWindows::avatarWindowClickCloses() {
    QPointer<TForm9> slot;
    TForm9* window = MediaWindows::openAvatarWindow(slot, *m_context, gradient({64, 64}), nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowModality(), Qt::ApplicationModal);
    // A click in the picture closes the window.
    QTest::mouseClick(window->Image1(), Qt::LeftButton, {}, QPoint(20, 20));
    QTRY_VERIFY(!slot);
}

void TestMediaWindows::noAvatarShowsNotice() {
    QPointer<TForm9> slot;
    // A null image opens nothing and returns null.
    QVERIFY(!MediaWindows::openAvatarWindow(slot, *m_context, QImage(), nullptr));
    QVERIFY(!slot);
    QCOMPARE(m_dialogs.boxes.size(), 1);
    QCOMPARE(m_dialogs.lastCaption(), "提示");
    QCOMPARE(m_dialogs.lastText(), "当前没有头像");
    QCOMPARE(m_dialogs.boxes.last().icon, Dialogs::Icon::Information);
    // The notice is a recorded ScriptedDialogs box, so no window remains.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestMediaWindows::escapeClosesEachWindow_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("picture viewer") << "viewer";
    QTest::newRow("text window") << "text";
    QTest::newRow("avatar window") << "avatar";
}

void TestMediaWindows::escapeClosesEachWindow() {
    QFETCH(QString, window);
    fixture::writePicture(StoreLayout::picturePath(accountPath(), kChat, "1"), ImageFormat::Png, {30, 30});
    // Separate slots are needed because each opener takes its own window type.
    QPointer<TForm2> text;
    QPointer<TForm9> avatar;
    // Nulls when whichever window was opened is deleted.
    QPointer<QWidget> opened;
    if (window == "viewer")
        opened = openViewer({{"1", "71"}}, "71");
    else if (window == "text")
        opened = MediaWindows::openTextWindow(text, "a message", nullptr);
    else
        opened = MediaWindows::openAvatarWindow(avatar, *m_context, gradient({40, 40}), nullptr);
    QVERIFY(opened);
    // Waits until the window is active so the key reaches it.
    QVERIFY(QTest::qWaitForWindowActive(opened));
    // From the control that has the focus, as a user presses it.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : opened.data();
    QTest::keyClick(focus, Qt::Key_Escape);
    QTRY_VERIFY(!opened);
}

QTEST_MAIN(TestMediaWindows)
#include "tst_MediaWindows.moc"

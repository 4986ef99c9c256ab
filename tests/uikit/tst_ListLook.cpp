// How entries of lists look under the program's theme: the highlighted entry of an open drop-down
// stands out from the others, and an entry of the directory chooser looks chosen only when it is.
#include "ScriptedDialogs.h"
#include "store/DirectoryChooser.h"
#include "uikit/Theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Pixels of the rectangle tinted blue, as a selection or the pale fill of a current entry is; the
// texts and outlines are grey.
int bluePixels(const QImage& image, const QRect& rect) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += qBlue(pixel) > qRed(pixel) + 12;
        }
    return count;
}

int whitePixels(const QImage& image, const QRect& rect) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    return count;
}

}  // namespace

class TestListLook : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void dropDownHighlightStandsOut();
    void chooserEntryLooksChosenOnlyWhenChosen();
};

void TestListLook::initTestCase() {
    QVERIFY(Theme::apply(*qApp));
}

void TestListLook::dropDownHighlightStandsOut() {
    QWidget window;
    auto* combo = new QComboBox(&window);
    combo->addItems({"全部", "对方", "我"});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    list->setCurrentIndex(combo->model()->index(1, 0));

    const QImage shown = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect highlighted =
        list->visualRect(combo->model()->index(1, 0)).adjusted(1, 1, -1, -1) & shown.rect();
    const QRect plain = list->visualRect(combo->model()->index(2, 0)).adjusted(1, 1, -1, -1) & shown.rect();
    const int area = highlighted.width() * highlighted.height();
    // A coloured bar carrying the light text, where the other entries stay white.
    QVERIFY2(bluePixels(shown, highlighted) > area / 2,
             qPrintable(QString::number(bluePixels(shown, highlighted))));
    QVERIFY2(bluePixels(shown, plain) < area / 10, qPrintable(QString::number(bluePixels(shown, plain))));
    combo->hidePopup();
}

void TestListLook::chooserEntryLooksChosenOnlyWhenChosen() {
    QTemporaryDir dir;
    const QString store = dir.filePath("WxRecList");
    QVERIFY(QDir().mkpath(store + "/张三的手机"));
    ScriptedDialogs dialogs;
    TForm13 chooser(store, dialogs, {}, nullptr);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowActive(&chooser));
    QListWidget* list = chooser.cxListBox1();
    QCOMPARE(list->count(), 1);
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());

    // Nothing is chosen yet, so nothing looks chosen, and "就选择这个" says so.
    const QRect entry = list->visualItemRect(list->item(0)).adjusted(1, 1, -1, -1);
    QVERIFY(!list->item(0)->isSelected());
    QImage shown = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(bluePixels(shown, entry), 0);
    chooser.cxButton1()->click();
    QCOMPARE(dialogs.lastText(), "至少选择一个目录！");

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
    QVERIFY(list->item(0)->isSelected());
    shown = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(bluePixels(shown, entry) > entry.width() * entry.height() / 2);
    QVERIFY(whitePixels(shown, entry) < entry.width() * entry.height() / 2);
}

QTEST_MAIN(TestListLook)
#include "tst_ListLook.moc"

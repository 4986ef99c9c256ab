/*
 * Checks the help window against a settings file in a temporary folder. Clicking its close button
 * writes the not-again box under Global/ShowHelp as "1" or "0". A missing key shows the box
 * ticked, and the window deletes itself once closed. A second test reads the guide from the
 * window's text browser.
 */
#include "app/HelpWindow.h"
#include "base/IniSettings.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

class TestHelpWindow : public QObject {
    Q_OBJECT
  private slots:
    void closingWritesTheBoxState_data();
    void closingWritesTheBoxState();
    void showsTheGuide();
};

void TestHelpWindow::closingWritesTheBoxState_data() {
    // An empty value means no key is written, so the window meets a first start.
    QTest::addColumn<QString>("stored");  // empty: key missing
    QTest::addColumn<bool>("initiallyTicked");
    QTest::addColumn<bool>("tickBeforeClose");
    QTest::addColumn<QString>("written");
    // The value written follows the box at close time, not the stored value: a first start begins
    // ticked, a stored "0" begins unticked.
    QTest::newRow("first start, left ticked") << QString() << true << true << "1";
    QTest::newRow("first start, unticked") << QString() << true << false << "0";
    QTest::newRow("stored 0, ticked by user") << "0" << false << true << "1";
    QTest::newRow("stored 0, left as is") << "0" << false << false << "0";
}

void TestHelpWindow::closingWritesTheBoxState() {
    QFETCH(QString, stored);
    QFETCH(bool, initiallyTicked);
    QFETCH(bool, tickBeforeClose);
    QFETCH(QString, written);

    QTemporaryDir dir;
    IniSettings settings(dir.filePath("VeskWX.Dat"));
    if (!stored.isEmpty())
        settings.writeString("Global", "ShowHelp", stored);

    auto* window = new HelpWindow(settings);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The QPointer becomes null once the window is deleted, so the QTRY_VERIFY below proves that
    // closing deleted it.
    QPointer<HelpWindow> alive(window);
    window->show();
    QCOMPARE(window->notAgainBox()->isChecked(), initiallyTicked);
    window->notAgainBox()->setChecked(tickBeforeClose);
    QTest::mouseClick(window->closeButton(), Qt::LeftButton);
    // This read runs right after the click, before the deferred delete has run, so the value must
    // already be written while closing, not later in the destructor.
    QCOMPARE(settings.readString("Global", "ShowHelp", "?"), written);
    QTRY_VERIFY(!alive);
    // The main window's reader sees the new state.
    QCOMPARE(settings.readBool("Global", "ShowHelp", false), written == "1");
}

void TestHelpWindow::showsTheGuide() {
    QTemporaryDir dir;
    IniSettings settings(dir.filePath("VeskWX.Dat"));
    HelpWindow window(settings);
    const QString text = window.helpText()->toPlainText();
    QVERIFY(text.contains("Documents"));
    QVERIFY(text.contains("AFC2"));
    QVERIFY(text.contains("读取该用户记录"));
}

QTEST_MAIN(TestHelpWindow)
#include "tst_HelpWindow.moc"

/*
 * Tests three window helpers. BusyScope must disable the starting window and show the TForm7
 * window while the scope lives, and undo both when the scope ends, whether normally or by an
 * exception. openWindowOnce must keep one application-modal window in a QPointer and build a new
 * one only after the old one is destroyed on close. installQtTranslations must give Qt's own
 * button and file-dialog texts in Chinese.
 */
#include "app/BusyWindow.h"
#include "app/QtTranslations.h"
#include "app/WindowOpener.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include <QTest>

#include <stdexcept>

class TestWindowServices : public QObject {
    Q_OBJECT
  private slots:
    void busyScopeRestoresAfterThrow();
    void busyScopeShowsWhileWorking();
    void openWindowOnceKeepsOneInstance();
    void qtDialogsSpeakChinese();
};

void TestWindowServices::busyScopeRestoresAfterThrow() {
    QWidget starting;
    starting.show();
    TForm7 busy(&starting);
    bool thrown = false;
    try {
        // The throw below leaves this block by stack unwinding, so the starting window can only be
        // restored from the scope's destructor.
        BusyScope scope(busy, &starting, "正在计算好友列表，请稍候...");
        QVERIFY(!starting.isEnabled());
        QVERIFY(busy.isVisible());
        throw std::runtime_error("step failed");
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QVERIFY(starting.isEnabled());
    QVERIFY(!busy.isVisible());
}

void TestWindowServices::busyScopeShowsWhileWorking() {
    QWidget starting;
    starting.show();
    TForm7 busy(&starting);
    {
        BusyScope scope(busy, &starting, "正在导出，请稍候...");
        QCOMPARE(busy.tip(), QString("正在导出，请稍候..."));
        QVERIFY(busy.isVisible());
        QVERIFY(!starting.isEnabled());
    }
    QVERIFY(starting.isEnabled());
    QVERIFY(!busy.isVisible());
}

void TestWindowServices::openWindowOnceKeepsOneInstance() {
    QWidget owner;
    QPointer<QWidget> slot;
    int created = 0;
    // Counts calls, so a reused window can be told apart from a second construction.
    const std::function<QWidget*()> create = [&] {
        ++created;
        return new QWidget(&owner, Qt::Dialog);
    };

    QWidget* first = openWindowOnce(slot, create);
    // slot is still set, so the same window comes back and create is not called.
    QWidget* again = openWindowOnce(slot, create);
    QCOMPARE(again, first);
    QCOMPARE(created, 1);
    QVERIFY(first->isVisible());
    QCOMPARE(first->windowModality(), Qt::ApplicationModal);

    first->close();
    // QTRY_VERIFY spins the event loop until the pointer clears, since the deletion need not
    // happen inside close() itself.
    QTRY_VERIFY(!slot);  // destroyed on close, the reference clears itself
    QWidget* fresh = openWindowOnce(slot, create);
    QCOMPARE(created, 2);
    QVERIFY(fresh);
    QCOMPARE(QPointer<QWidget>(fresh), slot);
    // One direct child is left, so the closed window was deleted rather than hidden.
    QCOMPARE(owner.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
}

void TestWindowServices::qtDialogsSpeakChinese() {
    QVERIFY(installQtTranslations(*qApp));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    // remove('&') strips the mnemonic marker that button texts can carry.
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), QString("取消"));
    QVERIFY(!buttons.button(QDialogButtonBox::Save)->text().contains("Save"));
    // The file dialog's own texts.
    QVERIFY(QCoreApplication::translate("QFileDialog", "Save As") != QLatin1String("Save As"));
}

QTEST_MAIN(TestWindowServices)
#include "tst_WindowServices.moc"

#include "uikit/BusyTask.h"
#include "uikit/BusyWindow.h"
#include "uikit/QtTranslations.h"
#include "uikit/WindowOpener.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <stdexcept>

class TestWindowServices : public QObject {
    Q_OBJECT
  private slots:
    void busyScopeRestoresAfterThrow();
    void busyScopeShowsWhileWorking();
    void busyTaskKeepsTheWindowAlive();
    void busyTaskRethrowsAfterRestoring();
    void openWindowOnceKeepsOneInstance();
    void qtDialogsSpeakChinese();
};

void TestWindowServices::busyTaskKeepsTheWindowAlive() {
    // The work waits for the window's thread to handle a timer: it can only finish if the window
    // keeps handling events meanwhile.
    QWidget starting;
    starting.show();
    TForm7 busy(&starting);
    QSemaphore released;
    QThread* workThread = nullptr;
    bool busyDuringWork = false;
    bool disabledDuringWork = false;
    bool gotRelease = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        busyDuringWork = busy.isVisible();
        disabledDuringWork = !starting.isEnabled();
        released.release();
    });
    int progress = 0;
    runBusyTask(
        &busy, &starting, "正在导出，请稍候...",
        [&] {
            workThread = QThread::currentThread();
            QMetaObject::invokeMethod(&timer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
            gotRelease = released.tryAcquire(1, 10000);
            progress = 7;
        },
        [&] { return QString("done %1").arg(progress); });
    QVERIFY(gotRelease);
    QVERIFY(workThread && workThread != QThread::currentThread());
    QVERIFY(busyDuringWork);
    QVERIFY(disabledDuringWork);
    QVERIFY(starting.isEnabled());
    QVERIFY(!busy.isVisible());
}

void TestWindowServices::busyTaskRethrowsAfterRestoring() {
    QWidget starting;
    starting.show();
    TForm7 busy(&starting);
    QString message;
    try {
        runBusyTask(&busy, &starting, "正在导出，请稍候...", [] { throw std::runtime_error("disk full"); });
    } catch (const std::runtime_error& error) {
        message = error.what();
    }
    QCOMPARE(message, QString("disk full"));
    QVERIFY(starting.isEnabled());
    QVERIFY(!busy.isVisible());
    // Without a busy window the work still runs, and its result is there afterwards.
    int value = 0;
    runBusyTask(nullptr, nullptr, QString(), [&] { value = 42; });
    QCOMPARE(value, 42);
}

void TestWindowServices::busyScopeRestoresAfterThrow() {
    QWidget starting;
    starting.show();
    TForm7 busy(&starting);
    bool thrown = false;
    try {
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
    const std::function<QWidget*()> create = [&] {
        ++created;
        return new QWidget(&owner, Qt::Dialog);
    };

    QWidget* first = openWindowOnce(slot, create);
    QWidget* again = openWindowOnce(slot, create);
    QCOMPARE(again, first);
    QCOMPARE(created, 1);
    QVERIFY(first->isVisible());
    QCOMPARE(first->windowModality(), Qt::ApplicationModal);

    first->close();
    QTRY_VERIFY(!slot);  // destroyed on close, the reference clears itself
    QWidget* fresh = openWindowOnce(slot, create);
    QCOMPARE(created, 2);
    QVERIFY(fresh);
    QCOMPARE(QPointer<QWidget>(fresh), slot);
    QCOMPARE(owner.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
}

void TestWindowServices::qtDialogsSpeakChinese() {
    QVERIFY(installQtTranslations(*qApp));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), QString("取消"));
    QVERIFY(!buttons.button(QDialogButtonBox::Save)->text().contains("Save"));
    // The file dialog's own texts.
    QVERIFY(QCoreApplication::translate("QFileDialog", "Save As") != QLatin1String("Save As"));
}

QTEST_MAIN(TestWindowServices)
#include "tst_WindowServices.moc"

/*
 * Checks window helpers from uikit. runBusyTask and BusyScope drive the busy window TForm7 over a
 * starting window. The tests also cover openWindowOnce, the Chinese texts set up by
 * installQtTranslations and chooseChineseLocale, and QtDialogs' choice of start path and saveFile.
 * Each busy test checks one rule: while work runs, the starting window is disabled and the busy
 * window visible, and afterwards both are restored, even after a throw. main calls
 * chooseChineseLocale before building the QApplication.
 */
#include "uikit/BusyTask.h"
#include "uikit/BusyWindow.h"
#include "uikit/QtDialogs.h"
#include "uikit/QtTranslations.h"
#include "uikit/WindowOpener.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QLocale>
#include <QPushButton>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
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
    void fileDialogTypesAndDatesAreChinese();
    void saveDialogStart_data();
    void saveDialogStart();
    void saveDialogAddsTheFilterExtension();
};

// runBusyTask runs the work on another thread. The work queues the timer's start onto this thread
// and waits up to 10 seconds for its timeout to release the semaphore. That happens only if this
// thread keeps handling events, otherwise gotRelease stays false. The last lambda builds a result
// text after the work has set progress.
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
            // Queued so that start runs on the timer's own thread, not on the worker, since a
            // QTimer cannot be started from another thread.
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
        // An exception from the work comes out of runBusyTask only after the windows are restored.
        // The second call shows that null busy and starting windows are allowed.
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
        // The scope disables the starting window and shows the busy window on construction. Its
        // destructor runs during unwinding from the throw below, so the state is restored before
        // the catch.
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

// A live window held in slot is returned and no new one is made. The window is shown
// application-modal. After it is closed and destroyed, the next call creates a fresh one, and
// owner then has just that one direct child.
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
    // QTRY because the closed window is deleted later, through the event loop.
    QTRY_VERIFY(!slot);  // destroyed on close, the reference clears itself
    QWidget* fresh = openWindowOnce(slot, create);
    QCOMPARE(created, 2);
    QVERIFY(fresh);
    QCOMPARE(QPointer<QWidget>(fresh), slot);
    QCOMPARE(owner.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
}

void TestWindowServices::qtDialogsSpeakChinese() {
    // installQtTranslations must report success. The Cancel text, once its & mnemonic is removed,
    // must be the Chinese word, and Save must no longer read in English.
    QVERIFY(installQtTranslations(*qApp));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), QString("取消"));
    QVERIFY(!buttons.button(QDialogButtonBox::Save)->text().contains("Save"));
    // The file dialog's own texts.
    QVERIFY(QCoreApplication::translate("QFileDialog", "Save As") != QLatin1String("Save As"));
}

// QFileIconProvider must name a folder, a .txt file and an unknown binary file in Chinese once the
// program's translations are installed.
void TestWindowServices::fileDialogTypesAndDatesAreChinese() {
    QVERIFY(installQtTranslations(*qApp));
    // The file dialogs' "类型" column: the toolkit's own catalogue leaves these in English.
    QTemporaryDir dir;
    QFileIconProvider icons;
    QCOMPARE(icons.type(QFileInfo(dir.path())), QString("文件夹"));
    QFile file(dir.filePath("a.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(icons.type(QFileInfo(file.fileName())), QString("纯文本文档"));
    QFile binary(dir.filePath("x.unknown-type"));
    QVERIFY(binary.open(QIODevice::WriteOnly));
    binary.write(QByteArray("\x00\x01\x02\xff", 4));
    binary.close();
    QCOMPARE(icons.type(QFileInfo(binary.fileName())), QString("未知"));
    // Their dates follow the system locale, made Chinese before the application started (main).
    const QString date = QLocale::system().toString(QDate(2026, 12, 14), QLocale::LongFormat);
    QVERIFY2(date.contains("12月"), qPrintable(date));
}

// Each row gives the proposed start name, whether a last-used folder is passed, and the file name
// expected in the result.
void TestWindowServices::saveDialogStart_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("withLast");
    QTest::addColumn<QString>("expectedName");  // file name part, empty: the folder itself
    QTest::newRow("nothing yet") << "" << false << "";
    QTest::newRow("a proposed name") << "一键传输日志.txt" << false << "一键传输日志.txt";
    QTest::newRow("the last folder") << "" << true << "";
    QTest::newRow("a name in the last folder") << "x.wav" << true << "x.wav";
}

// With a last folder, the start folder is that folder. Without one, it is the documents folder or
// home, always absolute. A proposed name is kept as the file part, and an absolute start path is
// returned unchanged.
void TestWindowServices::saveDialogStart() {
    QFETCH(QString, start);
    QFETCH(bool, withLast);
    QFETCH(QString, expectedName);
    QTemporaryDir last;
    const QString folder = withLast ? last.path() : QString();
    const QString path = QtDialogs::saveStartPath(start, folder);
    const QString shownFolder = expectedName.isEmpty() ? path : QFileInfo(path).path();
    if (!expectedName.isEmpty())
        QCOMPARE(QFileInfo(path).fileName(), expectedName);
    if (withLast) {
        QCOMPARE(shownFolder, last.path());
    } else {
        // Never the program's working folder: the documents folder, or home without one.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY2(shownFolder == documents || shownFolder == QDir::homePath(), qPrintable(shownFolder));
        QVERIFY(QDir::isAbsolutePath(shownFolder));
    }
    // An absolute path is where the caller wants to be.
    QCOMPARE(QtDialogs::saveStartPath(last.filePath("keep.xls"), folder), last.filePath("keep.xls"));
}

// answer queues a zero-delay callback that runs inside the modal loop started by saveFile. It
// records the dialog's folder and its default suffix before and after switching to the third
// filter, then picks a bare name and accepts. The suffix follows the filter from xls to xlsx, so
// wangfang becomes wangfang.xlsx and filter index 2 is written back. The second dialog must open
// in the previous save's folder.
void TestWindowServices::saveDialogAddsTheFilterExtension() {
    QTemporaryDir dir;
    QtDialogs dialogs;
    const QStringList filters{"Excel文件 (*.xls)", "Html文件 (*.htm)", "Excel 2007+ (*.xlsx)"};
    QStringList seenSuffixes;
    QString seenFolder;
    // Answers the dialog once it is open: look at it, then type a bare name and accept.
    const auto answer = [&](const QString& folder, const QString& name) {
        // folder and name are captured by value because the callback runs after answer has
        // returned. The rest are captured by reference to locals that outlive both saveFile calls.
        QTimer::singleShot(0, [&, folder, name] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seenFolder = dialog->directory().absolutePath();
            seenSuffixes << dialog->defaultSuffix();
            dialog->selectNameFilter(filters.at(2));
            emit dialog->filterSelected(filters.at(2));
            seenSuffixes << dialog->defaultSuffix();
            dialog->setDirectory(folder);
            dialog->selectFile(name);
            static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept, checks included
        });
    };
    int filter = 0;
    answer(dir.path(), "wangfang");
    const QString first = dialogs.saveFile(nullptr, QString(), QString(), filters, &filter);
    QCOMPARE(seenSuffixes, QStringList({"xls", "xlsx"}));
    QCOMPARE(first, dir.filePath("wangfang.xlsx"));
    QCOMPARE(filter, 2);
    // The first dialog of the run opens in the documents folder (home without one), not here.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY2(seenFolder == QDir(documents).absolutePath() || seenFolder == QDir::homePath(),
             qPrintable(seenFolder));
    // The next dialog opens in the folder used last.
    answer(dir.path(), "second");
    dialogs.saveFile(nullptr, QString(), QString(), filters, &filter);
    QCOMPARE(seenFolder, dir.path());
}

// The test needs its own main so that chooseChineseLocale runs before QApplication reads the
// locale, as the program's main does.
int main(int argc, char** argv) {
    // As the program's main does: the toolkit reads the locale when the application starts.
    chooseChineseLocale();
    QApplication app(argc, argv);
    TestWindowServices test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_WindowServices.moc"

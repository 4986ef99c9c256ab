// What the application shows for an error that escaped a user action: the one error text, in
// Chinese whatever was thrown, and nothing for a job's stop.

#include "ScriptedDialogs.h"
#include "base/StopToken.h"
#include "base/UserError.h"
#include "uikit/TalvikApplication.h"

#include <QEvent>
#include <QTest>

#include <new>
#include <stdexcept>

namespace {
// Throws from its event handler what the test picked.
class Thrower : public QObject {
  public:
    // Selects the throw: 0 a UserError, 1 a runtime_error, 2 bad_alloc, 3 JobStopped, and any
    // other value the plain int 7.
    int what = 0;
    // Only QEvent::User throws. Every other event goes to QObject::event as usual.
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        switch (what) {
            case 0:
                throw UserError(QStringLiteral("无法写入设置文件"));
            case 1:
                throw std::runtime_error("disk I/O error");
            case 2:
                throw std::bad_alloc();
            case 3:
                throw JobStopped();
            default:
                throw 7;
        }
    }
};
}  // namespace

class TestUncaughtErrors : public QObject {
    Q_OBJECT
  private slots:
    // Each row gives the throw choice and the box text expected. An empty text means no box at
    // all.
    void shownText_data() {
        QTest::addColumn<int>("what");
        QTest::addColumn<QString>("shown");  // empty: no box
        QTest::newRow("user error") << 0 << "无法写入设置文件";
        QTest::newRow("library error in English") << 1 << "内部错误：disk I/O error";
        QTest::newRow("out of memory") << 2 << "内存不足";
        QTest::newRow("a stopped job") << 3 << "";
        QTest::newRow("not an exception") << 4 << "内部错误：未知的异常";
    }
    void shownText() {
        QFETCH(int, what);
        QFETCH(QString, shown);
        // The cast holds because main builds a TalvikApplication instead of using a test macro.
        auto* app = static_cast<TalvikApplication*>(QCoreApplication::instance());
        ScriptedDialogs dialogs;
        // The scripted dialogs are installed just for this notify and removed after it, so any box
        // lands in this row's own dialogs object.
        app->setDialogs(&dialogs);
        Thrower thrower;
        thrower.what = what;
        QEvent event(QEvent::User);
        // notify must catch what the handler threw and return false, rather than let the exception
        // out.
        QVERIFY(!app->notify(&thrower, &event));
        app->setDialogs(nullptr);
        if (shown.isEmpty()) {
            QVERIFY(dialogs.boxes.isEmpty());
            return;
        }
        QCOMPARE(dialogs.boxes.size(), 1);
        // Exactly one box is expected, captioned with the application title.
        QCOMPARE(dialogs.lastCaption(), TalvikApplication::title());
        QCOMPARE(dialogs.lastText(), shown);
    }
};

int main(int argc, char** argv) {
    TalvikApplication app(argc, argv);
    TestUncaughtErrors test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_UncaughtErrors.moc"

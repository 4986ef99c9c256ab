// talvik-screenshot <out.png> [--settings FILE] [--open] [--friend USER] [--help-shot FILE] [--transfer-shot
// FILE]
// [--combo-shot FILE] [--chooser-shot FILE]: starts the program's main window as the program does,
// lets it settle and saves a picture of it (and of the help window when it opened by itself).
// --transfer-shot opens the one-key transfer, runs a transfer named "screenshot" from the phone
// that is plugged in (the demo's simulated one) and saves a picture of its log. --combo-shot opens
// the sender filter's list with its second entry highlighted; --chooser-shot opens the directory
// chooser (the transfer store must hold a folder). Run with QT_QPA_PLATFORM=offscreen.

#include "SilentDialogs.h"
#include "app/MainWindow.h"
#include "base/IniSettings.h"
#include "device/NamingDialog.h"
#include "device/TransferWindow.h"
#include "store/FriendListModel.h"
#include "uikit/AppContext.h"
#include "uikit/BusyWindow.h"
#include "uikit/EmptyTextTableView.h"
#include "uikit/TalvikApplication.h"
#include "uikit/Theme.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

template <typename T>
T* topLevel() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

int saveTransferShot(TForm1& mainWindow, const QString& output) {
    auto* item = mainWindow.findChild<QAction*>(QStringLiteral("dxBarButton23"));
    if (!item) {
        std::fprintf(stderr, "no transfer menu item\n");
        return 1;
    }
    item->trigger();
    QTest::qWait(1500);  // the library binds and the phone's arrival reaches the window
    TForm14* transfer = topLevel<TForm14>();
    if (!transfer) {
        std::fprintf(stderr, "the transfer window did not open\n");
        return 1;
    }
    // The naming dialog is modal: answer it from the event loop it runs.
    QTimer::singleShot(300, [] {
        if (TForm15* naming = topLevel<TForm15>()) {
            naming->Edit1()->setText(QStringLiteral("screenshot"));
            naming->cxButton1()->click();
        }
    });
    transfer->cxButton1()->click();
    QTest::qWait(500);
    if (!transfer->grab().save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}

int saveComboShot(TForm1& mainWindow, const QString& output) {
    QComboBox* combo = mainWindow.ComboBox1();
    combo->showPopup();
    QTest::qWait(300);
    QAbstractItemView* list = combo->view();
    list->setCurrentIndex(combo->model()->index(1, 0));
    QTest::qWait(200);
    // The list and the combo box together, as a user sees them.
    QPixmap shot(combo->width() + 40, combo->height() + list->window()->height() + 10);
    shot.fill(Qt::gray);
    QPainter painter(&shot);
    painter.drawPixmap(0, 0, combo->grab());
    painter.drawPixmap(0, combo->height() + 4, list->window()->grab());
    painter.end();
    combo->hidePopup();
    if (!shot.save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}

int saveChooserShot(TForm1& mainWindow, const QString& output) {
    mainWindow.dxBarButton18()->trigger();
    QTest::qWait(500);
    QWidget* chooser = mainWindow.findChild<QWidget*>(QStringLiteral("Form13"));
    if (!chooser || !chooser->isVisible()) {
        std::fprintf(stderr, "the directory chooser did not open (is the transfer store empty?)\n");
        return 1;
    }
    if (!chooser->grab().save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    TalvikApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString output;
    QString settingsPath;
    QString helpShot;
    QString transferShot;
    QString comboShot;
    QString chooserShot;
    bool openAccount = false;  // press "读取该用户记录" first, so the picture shows a chat
    QString friendName;        // then show this contact's chat (user name) instead of the first
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--settings") && i + 1 < args.size())
            settingsPath = args[++i];
        else if (args[i] == QLatin1String("--open"))
            openAccount = true;
        else if (args[i] == QLatin1String("--friend") && i + 1 < args.size())
            friendName = args[++i];
        else if (args[i] == QLatin1String("--help-shot") && i + 1 < args.size())
            helpShot = args[++i];
        else if (args[i] == QLatin1String("--transfer-shot") && i + 1 < args.size())
            transferShot = args[++i];
        else if (args[i] == QLatin1String("--combo-shot") && i + 1 < args.size())
            comboShot = args[++i];
        else if (args[i] == QLatin1String("--chooser-shot") && i + 1 < args.size())
            chooserShot = args[++i];
        else if (output.isEmpty())
            output = args[i];
    }
    if (output.isEmpty()) {
        std::fprintf(stderr,
                     "usage: talvik-screenshot <out.png> [--settings FILE] [--open] [--friend USER] "
                     "[--help-shot FILE] "
                     "[--transfer-shot FILE] [--combo-shot FILE] [--chooser-shot FILE]\n");
        return 2;
    }

    QTemporaryDir scratch;
    if (settingsPath.isEmpty())
        settingsPath = scratch.filePath(QStringLiteral("VeskWX.Dat"));
    IniSettings settings(settingsPath);
    SilentDialogs dialogs;
    app.setDialogs(&dialogs);
    if (!Theme::apply(app))
        std::fprintf(stderr, "style sheet not loaded\n");

    AppContext context{settings, dialogs, nullptr, QString()};
    TForm1 mainWindow(context);
    TForm7 busy(&mainWindow);
    context.busy = &busy;
    mainWindow.show();
    QTest::qWait(800);
    if (openAccount) {
        if (mainWindow.helpWindow())
            mainWindow.helpWindow()->close();
        mainWindow.BitBtn5()->click();
        QTest::qWait(800);
    }
    if (!friendName.isEmpty()) {
        FriendListModel* friends = mainWindow.friendModel();
        int row = 0;
        while (row < friends->rowCount() &&
               friends->value(row, QStringLiteral("UsrName")).toString() != friendName)
            ++row;
        if (row == friends->rowCount()) {
            std::fprintf(stderr, "no contact %s in the friend list\n", qPrintable(friendName));
            return 1;
        }
        mainWindow.cxGrid1()->setCurrentIndex(friends->index(row, 0));
        mainWindow.serh0();
        QTest::qWait(500);
    }

    if (!mainWindow.grab().save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    if (!helpShot.isEmpty() && mainWindow.helpWindow() && !mainWindow.helpWindow()->grab().save(helpShot)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(helpShot));
        return 1;
    }
    if (!comboShot.isEmpty() && saveComboShot(mainWindow, comboShot) != 0)
        return 1;
    if (!chooserShot.isEmpty() && saveChooserShot(mainWindow, chooserShot) != 0)
        return 1;
    if (!transferShot.isEmpty())
        return saveTransferShot(mainWindow, transferShot);
    return 0;
}

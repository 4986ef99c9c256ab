#include "online/OnlineWindowHooks.h"

#include "base/SmallFile.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace {
// The largest body a fetch keeps (FetchOptions::maxBodyBytes).
constexpr qint64 kMaxAdvertBytes = 64 * 1024 * 1024;
}  // namespace

OnlineHooks makeWindowHooks(QWidget* window, QAction* transferItem, QWidget* exportPanel,
                            QWidget* advertPanel, QLabel* advertPicture) {
    OnlineHooks hooks;
    hooks.parent = window;
    hooks.setTransferItemVisible = [item = QPointer<QAction>(transferItem)](bool visible) {
        if (item)
            item->setVisible(visible);
    };
    hooks.setExportPanelVisible = [panel = QPointer<QWidget>(exportPanel)](bool visible) {
        if (panel)
            panel->setVisible(visible);
    };
    hooks.setAdvertHandCursor = [picture = QPointer<QLabel>(advertPicture)] {
        if (picture)
            picture->setCursor(Qt::PointingHandCursor);
    };
    hooks.showAdvert = [panel = QPointer<QWidget>(advertPanel), picture = QPointer<QLabel>(advertPicture)](
                           const QString& path, int height) {
        if (!panel || !picture)
            return false;
        // By content: the file name comes from the server and need not match the format.
        // Read through the small-file rule: the picture is a file we downloaded, never a FIFO or device.
        const std::optional<QByteArray> bytes =
            SmallFile::read(path, kMaxAdvertBytes, SmallFile::Links::Refuse);
        if (!bytes)
            return false;
        QBuffer buffer;
        buffer.setData(*bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        const QImage image = reader.read();
        if (image.isNull())
            return false;
        picture->setPixmap(QPixmap::fromImage(image));
        panel->setFixedHeight(height);
        panel->show();
        return true;
    };
    hooks.quit = [] { QCoreApplication::quit(); };
    return hooks;
}

// The main window's export buttons: the grid export and the advanced paged export.
#include "app/MainWindow.h"
#include "base/Dialogs.h"
#include "browse/ChatBrowser.h"
#include "browse/MessageGridView.h"
#include "export/AccountExportDialog.h"
#include "export/AdvancedExportWindow.h"
#include "export/ExportNotice.h"
#include "export/GridExportAction.h"
#include "export/MediaStamp.h"
#include "store/Database.h"
#include "uikit/AppContext.h"

#include <QLabel>
#include <QPushButton>

void TForm1::setupExport() {
    connect(m_cxButton1, &QPushButton::clicked, this, &TForm1::cxButton1Click);
    connect(m_cxButton3, &QPushButton::clicked, this, &TForm1::cxButton3Click);
}

void TForm1::cxButton1Click() {
    QList<bool> visible;
    MessageGridView* grid = messageGrid();
    for (int column = 0; column < m_browser->messages().columnCount(); ++column)
        visible.append(!grid->isColumnHidden(column));
    int rows = 0;
    const QString written = exportGrid(m_context, this, m_browser->messages(), visible, &rows);
    if (!written.isEmpty())
        m_exportNotice->showWritten(rows, written);
}

void TForm1::cxButton3Click() {
    // Media copies are named by the chat's first message, whatever the grid shows (a date range, a
    // search), so that every export of the chat names a message's copy alike.
    QString stamp = m_browser->firstCreateTime();
    if (m_store.isOpen()) {
        try {
            stamp = MediaStamp::forChat(m_store.chatByHash(m_browser->currentChatHash()));
        } catch (const DatabaseError&) {
            // The grid's rows were read: their first one is the best left.
        }
    }
    openAdvancedExport(m_context, this, m_exportWindow,
                       {&m_browser->messages(), m_browser->currentChatHash(), stamp, m_accountPath,
                        m_Label3->text(), m_Label4->text()});
}

void TForm1::openAccountExportDialog() {
    if (m_accountCode.isEmpty()) {
        m_context.dialogs.warning(this, QStringLiteral("请先读取一个帐号的记录"));
        return;
    }
    openAccountExport(m_context, this, m_accountExport, recordFolder(), m_accountCode);
}

AccountExportDialog* TForm1::accountExportDialog() const {
    return m_accountExport;
}

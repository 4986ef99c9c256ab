#pragma once

#include "export/ExportRows.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class MediaExport;

// The advanced export: the grid's rows as one or more UTF-8 pages (a head from the chosen page
// style, optional navigation rows, one two-row table per message), with pictures and voice beside
// the pages and face codes shown as pictures. Pages are streamed to disk one at a time.
class PagedExport {
  public:
    struct Options {
        QString chosenFile;  // F; pages go into its folder
        int perPage = 700;
        bool paging = true;
        bool pictures = true;
        bool voice = true;
        bool videos = true;    // films and their still pictures beside the pages
        bool files = true;     // attached files beside the pages
        QString displayName;   // the chat partner's name in the blocks and titles
        QString pageTemplate;  // holds "{@title}"
        // Where the face pictures are linked from; empty: a "face/" folder beside the pages,
        // filled with the faces the pages use.
        QString faceFolderUrl;
        QString audioHelpUrl;  // the fallback note's link
    };
    // Called on the run's thread between steps; all optional. A hook stops the run by throwing
    // JobStopped; the pages written before stay.
    struct Hooks {
        std::function<void(int pages)> started;
        std::function<void(int rows)> pageStarted;
        std::function<void(int rowsDone)> rowsDone;
        std::function<void(int page)> pageDone;
        std::function<void()> processEvents;
    };

    PagedExport(Options options, MediaExport& media, Hooks hooks = {});

    // Notices' blocks.
    static bool isNotice(int type) { return type == 10000 || type == 10002; }

    // Writes every page and returns their paths. A page that cannot be written throws UserError;
    // the pages written before it stay.
    QStringList run(ExportRowSource& rows);

    // Pages an earlier run wrote with the same options, to be continued by an update.
    struct Earlier {
        int pages = 0;           // how many
        int rowsOnLastPage = 0;  // rows on the last of them
    };
    // Adds rows after the earlier pages: fills the last page, then adds pages; when the number of
    // pages changes, the navigation rows of the earlier pages are rewritten to link the new ones
    // (a single page becomes "<base>_第1页.html"). Each earlier page must still be exactly as
    // written (its head, navigation and end are checked); one that is not throws UserError before
    // anything is written. Returns every page of the chat, the rewritten ones included.
    QStringList runContinued(ExportRowSource& rows, const Earlier& earlier);

    // The message block of one row with its content markup already made. A notice (types 10000 and
    // 10002) is nobody's message: its block names no sender, whatever the row's sender column holds.
    static void appendBlock(QString& out, const ExportRow& row, const QString& displayName,
                            QStringView content);
    // The content of a text row: escaped, then face codes replaced.
    static void appendText(QString& out, const QString& text, const QString& faceFolder, QSet<int>* used);

    const QSet<int>& facesUsed() const { return m_faces; }

  private:
    void appendContent(QString& out, const ExportRow& row);
    // Writes count rows from first as blocks, the first block being the page's block number start.
    void writeBlocks(QString& chunk, class SaveTarget& target, ExportRowSource& rows, int first, int count,
                     int start);
    QString pagePath(int page, int pages) const;

    Options m_options;
    MediaExport& m_media;
    Hooks m_hooks;
    QString m_faceFolder;
    QSet<int> m_faces;
};

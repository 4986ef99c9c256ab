// The paged export with the media of current app versions: SILK voice beside AMR voice, and wxgf
// pictures written as JPEG.
#include "ListExportRows.h"
#include "RecordFixture.h"
#include "export/ArchiveRows.h"
#include "export/ArchiveWriter.h"
#include "export/MediaExport.h"
#include "export/PagedExport.h"
#include "media/PcmBuffer.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

class TestNewMediaExport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The account folder and the export folder, both reset by init() before each test; m_out ends
    // with a slash because links are appended to it.
    QString m_account;
    QString m_out;
    const QString m_hash = "0123456789abcdef0123456789abcdef";
    // Collects every error callback as text and detail joined by a newline, so tests can count the
    // reports and search their wording.
    QStringList m_errors;

    // The stamp becomes part of each exported file name (id_1370671509), matching voiceLink and
    // pictureLink. The converter library comes from TALVIK_BIN_DIR, and the temporary folder is
    // created before use.
    MediaExport::Settings settings() {
        MediaExport::Settings s;
        s.accountPath = m_account;
        s.chatHash = m_hash;
        s.stamp = "1370671509";
        s.outputFolder = m_out;
        s.conversion.libraryFolder = qEnvironmentVariable("TALVIK_BIN_DIR");
        s.conversion.tempFolder = m_dir.filePath("tmp");
        QDir().mkpath(s.conversion.tempFolder);
        s.error = [this](const QString& text, const QString& detail) {
            m_errors.append(text + "\n" + detail);
        };
        return s;
    }

    // Puts the rows through PagedExport with a MediaExport built here, so per-chat state such as
    // the SILK budget starts fresh on each call. At 700 per page all rows land on the first page,
    // whose text is returned; an empty string comes back when no page was written.
    QString exportRows(const QList<ExportRow>& list, const MediaExport::Settings& media) {
        ListExportRows rows;
        rows.rows = list;
        PagedExport::Options o;
        o.chosenFile = m_out + "chat.html";
        o.perPage = 700;
        o.displayName = "小明";
        o.pageTemplate = "<html><body><table>{@title}";
        MediaExport mediaExport(media);
        PagedExport run(o, mediaExport);
        const QStringList pages = run.run(rows);
        return pages.isEmpty() ? QString() : QString::fromUtf8(fixture::readBytes(pages.at(0)));
    }

    // These are the relative links the pages use, under Audio/ or Img/ and the chat hash; tests
    // prefix m_out to reach the written file.
    QString voiceLink(const QString& id) const { return "Audio/" + m_hash + "/" + id + "_1370671509.wav"; }
    QString pictureLink(const QString& id) const { return "Img/" + m_hash + "/" + id + "_1370671509.jpg"; }

  private slots:
    // Runs before each test. The export folder is emptied so files from an earlier test cannot
    // satisfy a check. Four voice files are then written: 1 is AMR, 2 and 3 are SILK made with
    // different fixture arguments, and 4 is only the ten header bytes with nothing after them.
    void init() {
        m_errors.clear();
        m_account = m_dir.filePath("acc/");
        m_out = m_dir.filePath("out/");
        QDir(m_out).removeRecursively();
        QDir().mkpath(m_out);
        fixture::writeBytes(StoreLayout::voicePath(m_account, m_hash, "1"),
                            fixture::encodeAmrFrames(1000, 1));
        fixture::writeBytes(StoreLayout::voicePath(m_account, m_hash, "2"),
                            fixture::encodeSilk(1200, 2, true));
        fixture::writeBytes(StoreLayout::voicePath(m_account, m_hash, "3"),
                            fixture::encodeSilk(800, 3, false));
        fixture::writeBytes(StoreLayout::voicePath(m_account, m_hash, "4"), QByteArray("\x02#!SILK_V3", 10));
    }

    void chatMixingAmrAndSilk() {
        const QString page = exportRows({{"我", "t", 34, "", "1"},
                                         {"对方", "t", 34, "", "2"},
                                         {"我", "t", 34, "", "3"},
                                         {"对方", "t", 34, "", "4"}},
                                        settings());
        struct Expected {
            QString id;
            int rate;
            int milliseconds;
        };
        // For each convertible voice, the page must link its WAV, and the WAV must have the
        // expected rate and a length within 60 ms. The length is bytes × 1000 / bytesPerSecond;
        // for example, 57600 bytes at 48000 bytes per second give 1200 ms.
        for (const Expected& e :
             {Expected{"1", 8000, 1000}, Expected{"2", 24000, 1200}, Expected{"3", 24000, 800}}) {
            QVERIFY2(page.contains("<audio src=\"" + voiceLink(e.id) + "\""), qPrintable(e.id));
            PcmBuffer pcm;
            QVERIFY(PcmBuffer::readWav(m_out + voiceLink(e.id), pcm));
            QCOMPARE(pcm.sampleRate, e.rate);
            QVERIFY(qAbs(pcm.bytes.size() * 1000 / pcm.bytesPerSecond() - e.milliseconds) <= 60);
        }
        // The header-only SILK file gets a placeholder link instead of a WAV, and it raises no
        // error.
        QVERIFY(page.contains("<audio src=\"Faid9.zh\" controls=\"audioplayer_4\">"));
        QVERIFY(m_errors.isEmpty());
    }

    // The AMR row sits between two SILK rows, so AMR conversion must still work after the decoder
    // failed to start, while that failure is reported only once.
    void missingNodeIsSaidOnceAndAmrGoesOn() {
        MediaExport::Settings media = settings();
        media.silk.node = "/nonexistent/bin/node";
        const QString page = exportRows(
            {{"对方", "t", 34, "", "2"}, {"我", "t", 34, "", "1"}, {"我", "t", 34, "", "3"}}, media);
        // One error for the whole export, though two SILK messages needed the decoder.
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors.at(0).contains("nodejs") && m_errors.at(0).contains("silk-wasm"));
        // Both SILK messages get the same placeholder link in place of audio.
        QVERIFY(page.contains("<audio src=\"Faid8.zh\" controls=\"audioplayer_2\">"));
        QVERIFY(page.contains("<audio src=\"Faid8.zh\" controls=\"audioplayer_3\">"));
        QVERIFY(page.contains("<audio src=\"" + voiceLink("1") + "\""));
    }

    // A decoder that never answers costs each SILK message its whole limit; once the chat's budget
    // is spent, its further SILK messages are marked missing without decoding, and AMR goes on.
    void silkBudgetPerChat() {
        // The script announces it is ready and then reads input without ever answering, so each
        // decode waits out its timeout.
        const QString stuck = m_dir.filePath("stuck.js");
        fixture::writeBytes(stuck,
                            "process.stdout.write('{\"ready\":true}\\n');\n"
                            "process.stdin.on('data', () => {});\n");
        MediaExport::Settings media = settings();
        media.silk.script = stuck;
        media.silk.timeoutMs = 400;
        media.freeSilkMs = 100;
        // Each timed-out message costs at least 300 ms: the budget is spent after two at most (the
        // second may already find it spent on a slow machine, where starting Node counts too).
        media.silkBudgetMs = 500;
        // Four more SILK files, so the budget can run out partway through the chat.
        for (const QString id : {"5", "6", "7", "8"})
            fixture::writeBytes(StoreLayout::voicePath(m_account, m_hash, id),
                                fixture::encodeSilk(300, 2, true));
        // Rows 5 to 7 carry 1000 in their last field. Row 1 is AMR and sits between the SILK rows,
        // to show that AMR still converts once the budget is spent.
        const QString page = exportRows({{"对方", "t", 34, "", "5", {}, 1000},
                                         {"对方", "t", 34, "", "6", {}, 1000},
                                         {"对方", "t", 34, "", "7", {}, 1000},
                                         {"我", "t", 34, "", "1"},
                                         {"对方", "t", 34, "", "8"}},
                                        media);
        QVERIFY(page.contains("<audio src=\"Faid9.zh\" controls=\"audioplayer_5\">"));
        // Row 6 may end either as a timed-out decode or as already over budget, so only its player
        // is checked.
        QVERIFY(page.contains("controls=\"audioplayer_6\">"));
        QVERIFY(page.contains("<audio src=\"Faid0.zh\" controls=\"audioplayer_7\">"));
        QVERIFY(page.contains("<audio src=\"Faid0.zh\" controls=\"audioplayer_8\">"));
        QVERIFY(page.contains("<audio src=\"" + voiceLink("1") + "\""));
        // The next chat (a new MediaExport) has the whole budget again.
        QVERIFY(exportRows({{"对方", "t", 34, "", "7", {}, 1000}}, media).contains("Faid9.zh"));
    }

    // The JSON and text exports hand a voice message's stated length on as the pages do: a decoder
    // that never answers holds a message of no length for the floor of the scaled limit, not for the
    // setup's whole limit.
    void archiveVoiceGetsTheScaledLimit_data() {
        // Formats are passed as int and cast back to ArchiveWriter::Format in the test.
        QTest::addColumn<int>("format");
        QTest::newRow("json") << int(ArchiveWriter::Format::Json);
        QTest::newRow("txt") << int(ArchiveWriter::Format::Txt);
    }
    void archiveVoiceGetsTheScaledLimit() {
        QFETCH(int, format);
        const QString stuck = m_dir.filePath("stuck.js");
        fixture::writeBytes(stuck,
                            "process.stdout.write('{\"ready\":true}\\n');\n"
                            "process.stdin.on('data', () => {});\n");
        MediaExport::Settings media = settings();
        media.silk.script = stuck;
        // A 60 s setup limit and a budget far above it, so only the limit scaled from the stated
        // length can end the wait.
        media.silk.timeoutMs = 60000;
        media.silkBudgetMs = 1000000;
        // decodeTimeoutMs gives a stated length of 0 the floor kMinDecodeMs.
        QCOMPARE(SilkProcess::decodeTimeoutMs(0, media.silk.timeoutMs), SilkProcess::kMinDecodeMs);

        ArchiveRow row;
        row.localId = 2;  // SILK
        row.createTime = 1370671509;
        row.type = 34;
        row.sender = "对方";
        row.body = "<msg><voicemsg voicelength=\"0\"/></msg>";
        // A source that yields the single row once and then reports the end; rowCount stays 1
        // throughout.
        class OneRow : public ArchiveRowSource {
          public:
            explicit OneRow(ArchiveRow row) : m_row(std::move(row)) {}
            qint64 rowCount() const override { return 1; }
            bool next(ArchiveRow* out) override {
                if (m_done)
                    return false;
                *out = m_row;
                m_done = true;
                return true;
            }

          private:
            ArchiveRow m_row;
            bool m_done = false;
        } rows(row);
        ArchiveWriter::Options options;
        options.format = ArchiveWriter::Format(format);
        options.path = m_out + "chat.out";
        MediaExport mediaExport(media);
        QElapsedTimer clock;
        clock.start();
        // The writer gets the MediaExport, so the voice row goes through the same SILK decoder as
        // the pages.
        const ArchiveWriter::Result result = ArchiveWriter::write(options, rows, &mediaExport);
        // Stopped at the scaled limit (5 s), far below the setup's 60 s.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(result.rows, qint64(1));
        QVERIFY(result.missing.voices.isEmpty());  // a decode that failed is no missing file
        // The timed-out decode leaves no WAV behind.
        QVERIFY(!QFile::exists(m_out + voiceLink("2")));
    }

    void wxgfPicturesBecomeJpeg() {
        // Both files are wxgf encodings of a 120 × 90 picture; this one is made unreadable.
        QByteArray broken = fixture::encodeWxgf({120, 90}, 4);
        broken[4] = char(0xFF);  // a header longer than the file
        fixture::writeBytes(StoreLayout::picturePath(m_account, m_hash, "5"),
                            fixture::encodeWxgf({120, 90}, 5));
        fixture::writeBytes(StoreLayout::picturePath(m_account, m_hash, "6"), broken);
        fixture::writeBytes(StoreLayout::picturePath(m_account, m_hash, "7"), "plain-bytes");
        const QString page = exportRows(
            {{"我", "t", 3, "", "5"}, {"我", "t", 3, "", "6"}, {"我", "t", 3, "", "7"}}, settings());
        // The valid wxgf picture is written as a real JPEG of the original size under the .jpg
        // link.
        QImageReader reader(m_out + pictureLink("5"));
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.read().size(), QSize(120, 90));
        QVERIFY(page.contains("<img src=\"" + pictureLink("5") + "\""));
        // The broken one is a missing picture; other files are still copied as they are.
        QVERIFY(!QFile::exists(m_out + pictureLink("6")));
        QVERIFY(page.contains(
            "<a href=\"\" rel=\"gallery\" class=\"pirobox_gall\"><img src=\"\" class=\"pic\" /></a>"));
        // A file that is not wxgf keeps its bytes unchanged under the .jpg name.
        QCOMPARE(fixture::readBytes(m_out + pictureLink("7")), QByteArray("plain-bytes"));
    }
};

// Runs with a core application and no GUI application.
QTEST_GUILESS_MAIN(TestNewMediaExport)
#include "tst_NewMediaExport.moc"

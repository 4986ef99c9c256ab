#pragma once

#include "export/ListedFolder.h"
#include "media/AudToWav.h"
#include "media/SilkProcess.h"

#include <QString>

#include <functional>
#include <memory>

class VoiceConverter;

// Copies the pictures and converts the voice messages of one export run into the folders beside
// the pages: pictures under "Img/<chat hash>/", voice under "Audio/<chat hash>/", films and their
// still pictures under "Video/<chat hash>/", attached files under "Files/<chat hash>/" and map
// pictures under "Location/<chat hash>/", each named message number + "_" + the chat's first message
// time + an extension of its own (a file's cleaned one), never a name from the message.
class MediaExport {
  public:
    struct Settings {
        QString accountPath;   // ends with a separator
        QString chatHash;      // names the source and target folders
        QString stamp;         // the chat's first message time, as decimal text
        QString outputFolder;  // the folder of the pages, ends with a separator
        AudConversion conversion;
        SilkProcess::Setup silk = SilkProcess::Setup::forProgram();
        // Shows a box: warning("哪里找的 aud…") and error(text, detail).
        std::function<void(const QString&)> warn;
        std::function<void(const QString&, const QString&)> error;
        // SILK decoding time beyond freeSilkMs per message counts against silkBudgetMs for the
        // chat: real messages decode in well under a second, while a crafted file can hold the
        // decoder until its limit.
        qint64 freeSilkMs = 2000;
        qint64 silkBudgetMs = 30000;
    };

    explicit MediaExport(Settings settings);
    ~MediaExport();

    QString pictureFolder() const { return m_pictureFolder; }
    QString voiceFolder() const { return m_voiceFolder; }
    QString pictureLinkPrefix() const {
        return QStringLiteral("Img/") + m_settings.chatHash + QLatin1Char('/');
    }
    QString voiceLinkPrefix() const {
        return QStringLiteral("Audio/") + m_settings.chatHash + QLatin1Char('/');
    }

    // The picture's link, copying it only when no copy of that name exists (a wxgf picture is
    // written as JPEG instead); empty when the message has no picture file (or only one leading
    // out of the account folder), a wxgf one that does not decode, its local id could name a file
    // outside the output folder, or the folder cannot be made.
    QString ExportPicture(const QString& localId);
    struct VoiceLink {
        VoiceOutcome outcome = VoiceOutcome::Missing;
        QString link;  // the copied WAV's, when converted
    };
    // The voice message converted and copied, replacing an earlier copy, with its link; or why not
    // (Missing also for a local id refused as above, and for a copy that failed; TooLarge for a file
    // beyond the format's size). The temporary WAV is removed.
    // statedMs: the length the message states, -1 when unknown; a SILK decode gets a time limit
    // scaled by it (SilkProcess::decodeTimeoutMs). Once the chat's SILK decoding has spent its
    // budget, the chat's further SILK messages are Missing without decoding.
    VoiceLink ExportVoice(const QString& localId, qint64 statedMs = -1);
    bool silkBudgetSpent() const { return m_silkSpentMs >= m_settings.silkBudgetMs; }

    struct VideoLinks {
        QString film;    // the copied .mp4, empty when missing or refused
        QString poster;  // the copied still picture, likewise
    };
    // A video message's film and still picture. A file that is a symbolic link, lies outside the
    // account folder or is missing is not copied (its link stays empty); an earlier copy is kept.
    VideoLinks ExportVideo(const QString& localId);
    // A file message's attachment (OpenData/<hash>/<id>.<extension> in the record folder), copied as
    // "<id>_<time>.<extension>" with the extension cleaned to letters and digits ("dat" when none is
    // left); the same refusals as films.
    QString ExportAttachment(const QString& localId, const QString& extension);
    // A location message's map picture, the same way.
    QString ExportLocationPicture(const QString& localId);

    // An update's second chance for a file that was missing when its message was written: copied
    // now if it is there, under the name the message would have linked. A name already taken (a
    // copy, a file of the user's, a link) is left as it is. Returns the links of the files copied
    // now; *settled is true when nothing more is to be waited for (all copies there, or a voice
    // message that will never convert). statedMs: a voice message's stated length, as ExportVoice.
    enum class Appearing { Picture, Voice, Video, File };
    QStringList CopyAppeared(Appearing kind, const QString& localId, const QString& extension, bool* settled,
                             qint64 statedMs = -1);

  private:
    // Copies one plain file of the account under name into folder; the link or empty.
    QString copyPlainFile(const QString& source, ListedFolder& sources, const QString& localId,
                          const QString& name, const QString& folder, const QString& linkFolder);
    QString targetName(const QString& localId, const QString& suffix) const;
    static QString attachmentSuffix(const QString& extension);
    bool taken(const QString& link) const;
    bool safeTarget(const QString& localId, const QString& name, const QString& folder) const;

    Settings m_settings;
    // Made on the first voice message and kept, so all SILK messages share one Node process.
    std::unique_ptr<VoiceConverter> m_voice;
    bool m_silkMissingShown = false;
    qint64 m_silkSpentMs = 0;
    QString m_pictureFolder;
    QString m_voiceFolder;
    ListedFolder m_pictureSources;  // the chat's folders in the record folder
    ListedFolder m_voiceSources;
    ListedFolder m_videoSources;
    ListedFolder m_attachmentSources;
    ListedFolder m_locationSources;
};

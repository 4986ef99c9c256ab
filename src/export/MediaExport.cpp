/*
 * Copies one chat's media from the account store into the export folder and returns links relative
 * to that folder for the pages. The constructor fixes the picture and voice output folders and one
 * ListedFolder per source folder. Each Export method refuses unsafe names, asks the listing before
 * touching the file system and requires the source to resolve inside the account. Pictures and
 * plain files keep an earlier copy, while voice replaces it. CopyAppeared repeats these calls for
 * media missing earlier and reports through *settled whether the message should be asked about
 * again.
 */
#include "export/MediaExport.h"

#include "browse/MessageKinds.h"
#include "media/VoiceConverter.h"
#include "media/VoiceFormat.h"
#include "media/WxgfPicture.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

// Each source folder is the directory of a path built for id "0"; a real id's path that falls
// elsewhere fails the prefix test, so mayHold answers true and the file check decides.
MediaExport::MediaExport(Settings settings)
    : m_settings(std::move(settings)),
      m_pictureFolder(m_settings.outputFolder + QStringLiteral("Img/") + m_settings.chatHash +
                      QLatin1Char('/')),
      m_voiceFolder(m_settings.outputFolder + QStringLiteral("Audio/") + m_settings.chatHash +
                    QLatin1Char('/')),
      m_pictureSources(QFileInfo(StoreLayout::picturePath(m_settings.accountPath, m_settings.chatHash,
                                                          QStringLiteral("0")))
                           .path()),
      m_voiceSources(
          QFileInfo(StoreLayout::voicePath(m_settings.accountPath, m_settings.chatHash, QStringLiteral("0")))
              .path()),
      m_videoSources(
          QFileInfo(StoreLayout::videoPath(m_settings.accountPath, m_settings.chatHash, QStringLiteral("0")))
              .path()),
      m_attachmentSources(QFileInfo(StoreLayout::attachmentPath(m_settings.accountPath, m_settings.chatHash,
                                                                QStringLiteral("0"), QStringLiteral("dat")))
                              .path()),
      m_locationSources(QFileInfo(StoreLayout::locationThumbnailPath(
                                      m_settings.accountPath, m_settings.chatHash, QStringLiteral("0")))
                            .path()) {}

MediaExport::~MediaExport() = default;

// Id, underscore, stamp, suffix: id "17" with stamp "a" and ".jpg" gives "17_a.jpg".
QString MediaExport::targetName(const QString& localId, const QString& suffix) const {
    return localId + QLatin1Char('_') + m_settings.stamp + suffix;
}

bool MediaExport::safeTarget(const QString& localId, const QString& name, const QString& folder) const {
    // The same refusal as the viewer's, and every target stays under the chosen folder whatever
    // the table or the chat's first time holds.
    return StoreLayout::isSafeName(localId) && StoreLayout::isSafeName(m_settings.chatHash) &&
           StoreLayout::isSafeName(name) && StoreLayout::isUnder(m_settings.outputFolder, folder + name);
}

// The first candidate the listing allows that is a file inside the account wins, so the candidate
// order decides which copy is used.
QString MediaExport::ExportPicture(const QString& localId) {
    const QString name = targetName(localId, QStringLiteral(".jpg"));
    // The cheap refusal first; the full check of the target below runs only for a file to copy.
    if (!StoreLayout::isSafeName(localId))
        return {};
    QString source;
    for (const QString& candidate :
         StoreLayout::pictureCandidates(m_settings.accountPath, m_settings.chatHash, localId)) {
        if (m_pictureSources.mayHold(candidate) && QFileInfo(candidate).isFile() &&
            StoreLayout::resolvesInsideAccount(m_settings.accountPath, candidate)) {
            source = candidate;
            break;
        }
    }
    if (source.isEmpty() || !safeTarget(localId, name, m_pictureFolder))
        return {};
    // A folder that cannot be made is reported through the error callback when one is set, and no
    // link is returned.
    if (!QDir().mkpath(m_pictureFolder)) {
        if (m_settings.error)
            m_settings.error(
                QStringLiteral("创建图片文件夹失败，您可以将错误信息截图发给作者"),
                QStringLiteral("Cannot create directory %1").arg(QDir::toNativeSeparators(m_pictureFolder)));
        return {};
    }
    const QString target = m_pictureFolder + name;
    // The bytes are copied as they are, whatever format they hold; an earlier copy is kept, and a
    // name already taken by a link (even one leading nowhere) is never written through. Browsers
    // cannot show wxgf, so that one alone is decoded and written as JPEG.
    if (!QFileInfo(target).isSymLink() && !QFileInfo::exists(target)) {
        if (WxgfPicture::isWxgfFile(source))
            WxgfPicture::writeJpeg(source, target);
        else
            QFile::copy(source, target);
    }
    const QFileInfo copied(target);
    // A link comes back only when the target ends up a regular file, so a failed copy or decode
    // gives none, and an earlier copy gives its link again.
    return copied.isFile() && !copied.isSymLink() ? pictureLinkPrefix() + name : QString();
}

MediaExport::VoiceLink MediaExport::ExportVoice(const QString& localId, qint64 statedMs) {
    const QString name = targetName(localId, QStringLiteral(".wav"));
    if (!StoreLayout::isSafeName(localId))
        return {};
    const QString source = StoreLayout::voicePath(m_settings.accountPath, m_settings.chatHash, localId);
    if (!m_voiceSources.mayHold(source) || !safeTarget(localId, name, m_voiceFolder))
        return {};
    const QFileInfo info(source);
    if (!info.isFile() || !StoreLayout::resolvesInsideAccount(m_settings.accountPath, source))
        return {};
    const VoiceFormat::Kind kind = VoiceFormat::sniffFile(source);
    // The Silk budget is checked before the size limit, so once it is spent no Silk file is opened
    // again.
    if (kind == VoiceFormat::Kind::Silk && silkBudgetSpent())
        return {};
    // The limit depends on the sniffed format; an oversized file gives a warning and TooLarge.
    if (info.size() > VoiceFormat::maxBytes(kind)) {
        if (m_settings.warn)
            m_settings.warn(QStringLiteral("哪里找的 aud 这么大，拒绝解码！"));
        return {VoiceOutcome::TooLarge, {}};
    }
    // One converter serves the whole export; it gets the conversion settings with warn cleared.
    if (!m_voice) {
        AudConversion how = m_settings.conversion;
        how.warn = nullptr;
        m_voice = std::make_unique<VoiceConverter>(how, m_settings.silk);
    }
    WavFile converted;
    if (kind == VoiceFormat::Kind::Silk) {
        QElapsedTimer clock;
        clock.start();
        // Only the time above freeSilkMs counts: with freeSilkMs 200, a 950 ms decode adds 750 and
        // a 150 ms one adds 0.
        converted = m_voice->toWav(source, SilkProcess::decodeTimeoutMs(statedMs, m_settings.silk.timeoutMs));
        m_silkSpentMs += qMax<qint64>(0, clock.elapsed() - m_settings.freeSilkMs);
    } else {
        converted = m_voice->toWav(source);
    }
    // The flag is set even without an error callback, so a later callback is never used for this
    // notice.
    if (!converted.converted()) {
        // Said once per export; AMR messages go on converting.
        if (converted.outcome == VoiceOutcome::NoSilkDecoder && !m_silkMissingShown && m_settings.error)
            m_settings.error(SilkProcess::installHint(), m_voice->lastError());
        if (converted.outcome == VoiceOutcome::NoSilkDecoder)
            m_silkMissingShown = true;
        return {converted.outcome, {}};
    }
    // Unlike pictures, an existing target is removed and replaced; the mkpath result is not
    // checked, and a failed copy returns an empty link.
    QDir().mkpath(m_voiceFolder);
    const QString target = m_voiceFolder + name;
    QFile::remove(target);
    const bool copied = QFile::copy(converted.path, target) && QFileInfo::exists(target);
    // The temporary WAV served its purpose; none is left behind.
    QFile::remove(converted.path);
    if (!copied)
        return {};
    return {VoiceOutcome::Converted, voiceLinkPrefix() + name};
}

// folder is relative to outputFolder and linkFolder prefixes the returned link; an existing target
// or a link at that name is left alone, and the link comes back only for a regular file.
QString MediaExport::copyPlainFile(const QString& source, ListedFolder& sources, const QString& localId,
                                   const QString& name, const QString& folder, const QString& linkFolder) {
    if (!StoreLayout::isSafeName(localId) || !sources.mayHold(source) ||
        !StoreLayout::isPlainFileInsideAccount(m_settings.accountPath, source))
        return {};
    const QString target = m_settings.outputFolder + folder + name;
    if (!safeTarget(localId, name, m_settings.outputFolder + folder))
        return {};
    if (!QDir().mkpath(m_settings.outputFolder + folder)) {
        if (m_settings.error)
            m_settings.error(QStringLiteral("创建媒体文件夹失败，您可以将错误信息截图发给作者"),
                             QStringLiteral("Cannot create directory %1")
                                 .arg(QDir::toNativeSeparators(m_settings.outputFolder + folder)));
        return {};
    }
    // An earlier copy of the same message is kept, as with pictures; a name already taken by a link
    // is never written through.
    if (!QFileInfo(target).isSymLink() && !QFileInfo::exists(target))
        QFile::copy(source, target);
    const QFileInfo copied(target);
    return copied.isFile() && !copied.isSymLink() ? linkFolder + name : QString();
}

// Film and poster are copied independently, so one link can be filled without the other.
MediaExport::VideoLinks MediaExport::ExportVideo(const QString& localId) {
    VideoLinks links;
    if (!StoreLayout::isSafeName(localId) || !StoreLayout::isSafeName(m_settings.chatHash))
        return links;
    const QString folder = QStringLiteral("Video/") + m_settings.chatHash + QLatin1Char('/');
    links.film =
        copyPlainFile(StoreLayout::videoPath(m_settings.accountPath, m_settings.chatHash, localId),
                      m_videoSources, localId, targetName(localId, QStringLiteral(".mp4")), folder, folder);
    links.poster =
        copyPlainFile(StoreLayout::videoThumbnailPath(m_settings.accountPath, m_settings.chatHash, localId),
                      m_videoSources, localId, targetName(localId, QStringLiteral(".jpg")), folder, folder);
    return links;
}

// An extension that cleans to nothing gives ".dat"; otherwise the cleaned text in lower case.
QString MediaExport::attachmentSuffix(const QString& extension) {
    QString ext = MessageKinds::cleanExtension(extension).toLower();
    return QLatin1Char('.') + (ext.isEmpty() ? QStringLiteral("dat") : ext);
}

// The source path keeps the cleaned extension's case, while the target uses attachmentSuffix's
// lower case; a blank one becomes "dat" for both.
QString MediaExport::ExportAttachment(const QString& localId, const QString& extension) {
    if (!StoreLayout::isSafeName(localId) || !StoreLayout::isSafeName(m_settings.chatHash))
        return {};
    // The record folder's name keeps the extension as the message wrote it, cleaned.
    QString sourceExt = MessageKinds::cleanExtension(extension);
    if (sourceExt.isEmpty())
        sourceExt = QStringLiteral("dat");
    const QString folder = QStringLiteral("Files/") + m_settings.chatHash + QLatin1Char('/');
    return copyPlainFile(
        StoreLayout::attachmentPath(m_settings.accountPath, m_settings.chatHash, localId, sourceExt),
        m_attachmentSources, localId, targetName(localId, attachmentSuffix(extension)), folder, folder);
}

QString MediaExport::ExportLocationPicture(const QString& localId) {
    if (!StoreLayout::isSafeName(localId) || !StoreLayout::isSafeName(m_settings.chatHash))
        return {};
    const QString folder = QStringLiteral("Location/") + m_settings.chatHash + QLatin1Char('/');
    return copyPlainFile(
        StoreLayout::locationThumbnailPath(m_settings.accountPath, m_settings.chatHash, localId),
        m_locationSources, localId, targetName(localId, QStringLiteral(".jpg")), folder, folder);
}

// exists follows a link and is false for a dangling one; isSymLink still counts that name as
// taken.
bool MediaExport::taken(const QString& link) const {
    const QFileInfo target(m_settings.outputFolder + link);
    return target.exists() || target.isSymLink();
}

// *settled false means the message is worth asking about again; unsafe names settle at once with
// nothing copied.
QStringList MediaExport::CopyAppeared(Appearing kind, const QString& localId, const QString& extension,
                                      bool* settled, qint64 statedMs) {
    *settled = false;
    if (!StoreLayout::isSafeName(localId) || !StoreLayout::isSafeName(m_settings.chatHash)) {
        *settled = true;
        return {};
    }
    // Most files stay missing: the listing of the record folder answers that without a look-up of
    // the export folder.
    const QString& account = m_settings.accountPath;
    const QString& hash = m_settings.chatHash;
    // A chat whose folder of that kind is empty or absent answers every message at once.
    ListedFolder& sources = kind == Appearing::Picture ? m_pictureSources
                            : kind == Appearing::Voice ? m_voiceSources
                            : kind == Appearing::Video ? m_videoSources
                                                       : m_attachmentSources;
    // An empty or absent source folder answers unsettled with nothing copied.
    if (sources.holdsNothing())
        return {};
    bool mayBeThere = false;
    switch (kind) {
        case Appearing::Picture:
            for (const QString& candidate : StoreLayout::pictureCandidates(account, hash, localId))
                mayBeThere = mayBeThere || m_pictureSources.mayHold(candidate);
            break;
        case Appearing::Voice:
            mayBeThere = m_voiceSources.mayHold(StoreLayout::voicePath(account, hash, localId));
            break;
        case Appearing::Video:
            mayBeThere = m_videoSources.mayHold(StoreLayout::videoPath(account, hash, localId)) ||
                         m_videoSources.mayHold(StoreLayout::videoThumbnailPath(account, hash, localId));
            break;
        case Appearing::File: {
            QString sourceExt = MessageKinds::cleanExtension(extension);
            if (sourceExt.isEmpty())
                sourceExt = QStringLiteral("dat");
            mayBeThere =
                m_attachmentSources.mayHold(StoreLayout::attachmentPath(account, hash, localId, sourceExt));
            break;
        }
    }
    // Nothing in the listing: unsettled, so a later listing may find it.
    if (!mayBeThere)
        return {};

    QStringList copied;
    const QString videoFolder = QStringLiteral("Video/") + m_settings.chatHash + QLatin1Char('/');
    switch (kind) {
        case Appearing::Picture:
        case Appearing::File: {
            const QString expected = kind == Appearing::Picture
                                         ? pictureLinkPrefix() + targetName(localId, QStringLiteral(".jpg"))
                                         : QStringLiteral("Files/") + m_settings.chatHash + QLatin1Char('/') +
                                               targetName(localId, attachmentSuffix(extension));
            // A copy or link already at the expected name settles the message without copying.
            if (taken(expected)) {
                *settled = true;
                break;
            }
            const QString link =
                kind == Appearing::Picture ? ExportPicture(localId) : ExportAttachment(localId, extension);
            *settled = !link.isEmpty();
            if (!link.isEmpty())
                copied.append(link);
            break;
        }
        case Appearing::Voice: {
            // ExportVoice replaces an earlier copy: a name already taken is never handed to it.
            if (taken(voiceLinkPrefix() + targetName(localId, QStringLiteral(".wav")))) {
                *settled = true;
                break;
            }
            const VoiceLink voice = ExportVoice(localId, statedMs);
            if (voice.outcome == VoiceOutcome::Converted)
                copied.append(voice.link);
            // A file still missing, or a decoder still to be installed, may come later.
            *settled = voice.outcome != VoiceOutcome::Missing && voice.outcome != VoiceOutcome::NoSilkDecoder;
            break;
        }
        case Appearing::Video: {
            // Settled only when film and poster are each present, either from before or from this
            // call.
            const bool filmThere = taken(videoFolder + targetName(localId, QStringLiteral(".mp4")));
            const bool posterThere = taken(videoFolder + targetName(localId, QStringLiteral(".jpg")));
            if (filmThere && posterThere) {
                *settled = true;
                break;
            }
            // ExportVideo keeps a copy already there and never writes through a link.
            const VideoLinks links = ExportVideo(localId);
            if (!filmThere && !links.film.isEmpty())
                copied.append(links.film);
            if (!posterThere && !links.poster.isEmpty())
                copied.append(links.poster);
            *settled = (filmThere || !links.film.isEmpty()) && (posterThere || !links.poster.isEmpty());
            break;
        }
    }
    return copied;
}

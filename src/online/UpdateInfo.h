#pragma once

#include <QByteArray>
#include <QString>

// The answer of the update server: the keys of its "[UpdateInfo]" section with their defaults, and
// the decisions that follow from them alone.
struct UpdateInfo {
    qint64 AppVerCode = 0;
    QString AppExt;
    QString upUrl;
    QString Quit = QStringLiteral("no");
    QString Uptip;
    QString alertnoticm;
    QString alerturl;
    QString onekey;
    QString SExbut;
    QString adpic;
    QString adurl;
    int adheight = 45;

    // Reads the section from the bytes of an information file: UTF-8 when they are valid UTF-8,
    // else code page 936. Missing keys and integers that do not parse keep their defaults.
    static UpdateInfo parse(const QByteArray& bytes);
    // The same from a file; a file that cannot be read gives all defaults.
    static UpdateInfo read(const QString& path);

    bool hasNotice() const { return alertnoticm.size() > 1; }
    // The lower-case hex MD5 remembered for the notice, so that each distinct text is shown once.
    QString noticeDigest() const;
    // The page to open after the notice, when there is one and it is a web address.
    QString noticePage() const;

    bool enablesTransfer() const { return onekey == QLatin1String("yes"); }
    bool enablesExport() const { return SExbut == QLatin1String("yes"); }
    bool hasAdvertLink() const { return adurl.size() > 5; }
    bool hasAdvertPicture() const { return adpic.size() > 5; }
    // The local file name of the picture: the last path component of adpic, or an empty text when
    // there is none, so that the name never leads out of the temporary folder.
    QString advertFileName() const;

    bool offersNewVersion() const;
    // The text of the new-version box.
    QString newVersionMessage() const;
    // The download page to open after the box, when there is one and it is a web address.
    QString downloadPage() const;
    bool quitsAfterNewVersion() const { return Quit == QLatin1String("yes"); }
};

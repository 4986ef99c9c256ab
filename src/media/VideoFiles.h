#pragma once

#include <QString>

// The files of one video message (types 43 and 62) that may be shown: the film
// (Video/<hash>/<id>.mp4) and its still picture (.video_thum). A name is kept only for a regular
// file inside the account folder that is no symbolic link; anything else counts as missing.
struct VideoFiles {
    QString film;
    QString thumbnail;

    bool hasFilm() const { return !film.isEmpty(); }
    bool hasThumbnail() const { return !thumbnail.isEmpty(); }

    static VideoFiles find(const QString& accountPath, const QString& chatHash, const QString& localId);
    // Whether a file may be played or shown from the account: what find() keeps, and what the player
    // checks again for a path it is handed.
    static bool isShowable(const QString& accountPath, const QString& path);
};

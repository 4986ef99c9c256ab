#include "browse/MessageOpen.h"

#include "store/StoreLayout.h"

#include <QFileInfo>

MessageOpen MessageOpen::decide(const Row& row, const QString& accountPath, const QString& chatHash) {
    MessageOpen open;
    switch (row.type.toInt()) {
        case 1:
        case 35:
        case 40:
            open.text = row.content.toString();
            return open;
        case 3:
            open.kind = Kind::PictureViewer;
            return open;
        case 34:
            open.voicePath = StoreLayout::voicePath(accountPath, chatHash, row.localId.toString());
            open.kind = QFileInfo(open.voicePath).isFile() ? Kind::VoicePlayer : Kind::MissingVoice;
            return open;
        default:
            open.text = row.message.toString();
            return open;
    }
}

QString MessageOpen::missingVoiceText() {
    return QStringLiteral("该条语音丢失，请尝试重新导出！");
}

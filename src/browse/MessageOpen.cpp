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
        case 34: {
            const QString localId = row.localId.toString();
            open.voicePath = StoreLayout::voicePath(accountPath, chatHash, localId);
            const bool found = StoreLayout::isSafeName(localId) && QFileInfo(open.voicePath).isFile() &&
                               StoreLayout::resolvesInsideAccount(accountPath, open.voicePath);
            open.kind = found ? Kind::VoicePlayer : Kind::MissingVoice;
            return open;
        }
        case 47:
        case 50:
        case 10000:
            open.text = row.message.toString();
            return open;
        default:
            // Kinds read from their XML show the text the grid shows; for plain text it is the text.
            open.text = row.content.toString();
            return open;
    }
}

QString MessageOpen::missingVoiceText() {
    return QStringLiteral("该条语音丢失，请尝试重新导出！");
}

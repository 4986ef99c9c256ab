/*
 * Builds the face-code table once and replaces codes in text by image tags. The table lists the
 * codes in face order and maps each upper-cased code to its number. appendReplaced walks from one
 * "[" to the next, copying plain stretches unchanged and writing an img element for each known
 * code.
 */
#include "export/FaceCodes.h"

#include <QHash>

namespace FaceCodes {

namespace {

struct Table {
    QStringList codes;
    QHash<QString, int> numbers;  // code in upper case -> face number
    qsizetype longest = 0;
};

const Table& table() {
    // Built on first use only; the static keeps it for the rest of the run.
    static const Table built = [] {
        Table t;
        const char16_t* names[] = {
            u"微笑",   u"撇嘴", u"色",   u"发呆",   u"得意",  u"流泪",   u"害羞",   u"闭嘴", u"睡",   u"大哭",
            u"尴尬",   u"发怒", u"调皮", u"呲牙",   u"惊讶",  u"难过",   u"酷",     u"冷汗", u"抓狂", u"吐",
            u"偷笑",   u"愉快", u"白眼", u"傲慢",   u"饥饿",  u"困",     u"惊恐",   u"流汗", u"憨笑", u"悠闲",
            u"奋斗",   u"咒骂", u"疑问", u"嘘",     u"晕",    u"疯了",   u"衰",     u"骷髅", u"敲打", u"再见",
            u"擦汗",   u"抠鼻", u"鼓掌", u"糗大了", u"坏笑",  u"左哼哼", u"右哼哼", u"哈欠", u"鄙视", u"委屈",
            u"快哭了", u"阴险", u"亲亲", u"吓",     u"可怜",  u"菜刀",   u"西瓜",   u"啤酒", u"篮球", u"乒乓",
            u"咖啡",   u"饭",   u"猪头", u"玫瑰",   u"凋谢",  u"嘴唇",   u"爱心",   u"心碎", u"蛋糕", u"闪电",
            u"炸弹",   u"刀",   u"足球", u"瓢虫",   u"便便",  u"月亮",   u"太阳",   u"礼物", u"拥抱", u"强",
            u"弱",     u"握手", u"胜利", u"抱拳",   u"勾引",  u"拳头",   u"差劲",   u"爱你", u"NO",   u"OK",
            u"爱情",   u"飞吻", u"跳跳", u"发抖",   u"怄火",  u"转圈",   u"磕头",   u"回头", u"跳绳", u"投降",
            u"激动",   u"乱舞", u"献吻", u"左太极", u"右太极"};
        for (const char16_t* name : names) {
            const QString code = QLatin1Char('[') + QString::fromUtf16(name) + QLatin1Char(']');
            t.codes.append(code);
            // The number is the list size after appending, so the first code is face 1.
            t.numbers.insert(code.toUpper(), static_cast<int>(t.codes.size()));
            // The longest codes here have five characters with their brackets, such as "[糗大了]".
            t.longest = qMax(t.longest, code.size());
        }
        return t;
    }();
    return built;
}

}  // namespace

const QStringList& codes() {
    return table().codes;
}

void appendReplaced(QString& out, QStringView text, const QString& faceFolder, QSet<int>* used) {
    const Table& t = table();
    qsizetype plainFrom = 0;
    qsizetype at = text.indexOf(QLatin1Char('['));
    while (at >= 0) {
        int face = 0;
        qsizetype length = 0;
        // A code never holds a "[", so the candidate is the shortest bracketed piece from here; the
        // "]" is looked for only as far as the longest code reaches, so each "[" costs a bounded
        // look-ahead however long the text.
        const qsizetype close = text.mid(at + 1, t.longest - 1).indexOf(QLatin1Char(']'));
        if (close >= 0) {
            length = close + 2;
            // For "a[微笑]b", at is 1, the look-ahead "微笑]b" finds "]" at 2, length is 4 and "[微笑]"
            // gives face 1; "[ok]" matches "[OK]", face 90.
            face = t.numbers.value(text.mid(at, length).toString().toUpper());
        }
        if (face == 0) {
            // Not a code: the "[" stays in the plain stretch, copied later with the text around
            // it.
            at = text.indexOf(QLatin1Char('['), at + 1);
            continue;
        }
        out.append(text.mid(plainFrom, at - plainFrom));
        const QString& code = t.codes.at(face - 1);
        // faceFolder is joined with no separator, so it carries its own trailing slash.
        out += QStringLiteral("<img src=\"") + faceFolder + QString::number(face) +
               QStringLiteral(".gif\" alt=\"") + code + QStringLiteral("\" title=\"") + code +
               QStringLiteral("\" class=\"face\"/>");
        if (used)
            used->insert(face);
        plainFrom = at + length;
        at = text.indexOf(QLatin1Char('['), plainFrom);
    }
    // Copies the text after the last replaced code, or all of it when none was found.
    out.append(text.mid(plainFrom));
}

QString ReplaceFaceCodes(const QString& text, const QString& faceFolder, QSet<int>* used) {
    QString out;
    out.reserve(text.size());
    appendReplaced(out, text, faceFolder, used);
    return out;
}

}  // namespace FaceCodes

/*
 * Tests MessageKinds::read, which turns a stored type and body into a Parsed result holding a
 * kind, label and display text plus facts such as URL, file size, duration, coordinates, quote and
 * forwarded items. The helpers build bodies shaped like stored ones, with declaration,
 * indentation, CDATA and unused elements around the parts that are read. Cases cover each kind's
 * text, how markup is read and where reading stops at a fault, nested and escaped records, bounded
 * reading of oversized or deeply nested bodies, extension cleaning and the kind names.
 */
#include "browse/MessageKinds.h"

#include <QTest>

// Lets Kind be a column type in the _data tables.
Q_DECLARE_METATYPE(MessageKinds::Kind)

using MessageKinds::Kind;

namespace {

// An app message as the phone stores it: declaration, indentation, CDATA, attributes in the
// order the app writes them and elements this reader does not use.
QString appMessage(int appType, const QString& inner, const QString& outer = {}) {
    return QStringLiteral(
               "<?xml version=\"1.0\"?>\n<msg>\n\t<appmsg appid=\"\" sdkver=\"0\">\n"
               "\t\t<type>%1</type>\n%2\n\t\t<action>view</action>\n\t\t<extinfo />\n"
               "\t\t<statextstr />\n\t</appmsg>\n\t<fromusername>wxid_sender01</fromusername>\n"
               "\t<scene>0</scene>\n\t<appinfo>\n\t\t<version>1</version>\n"
               "\t\t<appname></appname>\n\t</appinfo>\n\t<commenturl></commenturl>\n%3</msg>\n")
        .arg(appType)
        .arg(inner, outer);
}

// A forwarded record's recordinfo document: a title, a desc and the given dataitems; the count
// attribute always says 2, whatever number of items follows.
QString recordInfo(const QString& items, const QString& title = QStringLiteral("群聊的聊天记录")) {
    return QStringLiteral(
               "<recordinfo><title>%1</title><desc>Al: 在吗\nBob: [图片]</desc>"
               "<datalist count=\"2\">%2</datalist><favusername>wxid_me</favusername></recordinfo>")
        .arg(title, items);
}

// The sourcetime ends in "12:0" followed by dataType, so an item of type 1 has the time 12:01,
// which forwardedItems checks.
QString dataItem(int dataType, const QString& sender, const QString& body,
                 const QString& id = QStringLiteral("a1")) {
    return QStringLiteral(
               "<dataitem datatype=\"%1\" dataid=\"%2\" htmlid=\"x\">%3<sourcename>%4</sourcename>"
               "<sourcetime>2023-11-14 12:0%1</sourcetime><srcMsgCreateTime>1699934400</srcMsgCreateTime>"
               "</dataitem>")
        .arg(QString::number(dataType), id, body, sender);
}

// An app message of subtype 19 carrying the record in CDATA inside recorditem.
QString forwarded(const QString& info, const QString& title = QStringLiteral("群聊的聊天记录")) {
    return appMessage(
        19, QStringLiteral("\t\t<title>%1</title>\n\t\t<des>Al: 在吗</des>\n"
                           "\t\t<url>https://support.weixin.qq.com/cgi-bin/mmsupport-bin/readtemplate</url>\n"
                           "\t\t<recorditem><![CDATA[%2]]></recorditem>")
                .arg(title, info));
}

// Escapes markup so a whole body can sit as text inside content or recorditem.
QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

}  // namespace

class TestMessageKinds : public QObject {
    Q_OBJECT
  private slots:
    void kinds_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("body");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("display");

        // The types the grid already names keep its texts.
        QTest::newRow("text") << 1 << QString("你好 <b>not markup</b>") << Kind::Text << QString()
                              << QString("你好 <b>not markup</b>");
        // A prompt type shows its prompt whatever its body holds.
        QTest::newRow("picture") << 3
                                 << QString("<msg><img md5=\"ab\" cdnthumburl=\"x\" length=\"10\"/></msg>")
                                 << Kind::Picture << QString() << QString("@双击打开图片");
        QTest::newRow("voice") << 34
                               << QString("<msg><voicemsg voicelength=\"3200\" voiceformat=\"4\"/></msg>")
                               << Kind::Voice << QString() << QString("@双击播放语音");
        QTest::newRow("sticker") << 47 << QString("<msg><emoji md5=\"x\" cdnurl=\"http://e/x\"/></msg>")
                                 << Kind::Sticker << QString() << QString("@Emoji");
        QTest::newRow("call") << 50 << QString("<voipinvitemsg><roomid>1</roomid></voipinvitemsg>")
                              << Kind::Call << QString() << QString("@视频通话");
        QTest::newRow("system text") << 10000 << QString("\"Al\"邀请\"Bob\"加入了群聊") << Kind::System
                                     << QString() << QString("@\"Al\"邀请\"Bob\"加入了群聊");

        // Duration comes from playlength in seconds and is shown as minutes:seconds: 75 becomes
        // 1:15, and 7 becomes 0:07.
        QTest::newRow("video 43")
            << 43
            << QString(
                   "<?xml version=\"1.0\"?>\n<msg>\n\t<videomsg length=\"491520\" playlength=\"75\" "
                   "fromusername=\"wxid_v\" aeskey=\"k\" cdnvideourl=\"u\" md5=\"m\" />\n</msg>")
            << Kind::Video << QString("[视频]") << QString("[视频] 1:15");
        QTest::newRow("video 62, attributes reordered")
            << 62 << QString("<msg><videomsg fromusername=\"wxid_v\" playlength=\"7\" length=\"1\"/></msg>")
            << Kind::Video << QString("[视频]") << QString("[视频] 0:07");
        // Without playlength there is no duration, and the label stands alone.
        QTest::newRow("video without length") << 43 << QString("<msg><videomsg length=\"1\"/></msg>")
                                              << Kind::Video << QString("[视频]") << QString("[视频]");
        // Location shows place name, address, then (x, y), with x first and both printed with six
        // decimals.
        QTest::newRow("location")
            << 48
            << QString(
                   "<?xml version=\"1.0\"?>\n<msg>\n\t<location poiname=\"天安门广场\" y=\"116.397477\" "
                   "x=\"39.908692\" scale=\"16\" label=\"北京市东城区东长安街\" maptype=\"roadmap\" "
                   "poiid=\"\" />\n</msg>")
            << Kind::Location << QString("[位置]")
            << QString("[位置] 天安门广场 北京市东城区东长安街 (39.908692, 116.397477)");
        // A card shows the nickname and, when present, the alias in brackets; type 66 has no alias
        // and shows the nickname only.
        QTest::newRow("contact card")
            << 42
            << QString(
                   "<?xml version=\"1.0\"?>\n<msg bigheadimgurl=\"http://h/0\" username=\"wxid_card\" "
                   "nickname=\"卡片 Al\" fullpy=\"kapian\" alias=\"al_1\" certflag=\"0\" province=\"\" />")
            << Kind::Card << QString("[名片]") << QString("[名片] 卡片 Al (al_1)");
        QTest::newRow("enterprise card") << 66 << QString("<msg username=\"ent@openim\" nickname=\"同事\"/>")
                                         << Kind::Card << QString("[名片]") << QString("[名片] 同事");

        // Link text: the title, then the description with its line break turned into a space, then
        // the source name, one per line. CDATA keeps the & raw, and the title inside mmreader is
        // not used.
        QTest::newRow("link")
            << 49
            << appMessage(5,
                          "\t\t<title><![CDATA[标题 & more]]></title>\n\t\t<des>一段描述\n第二行</des>\n"
                          "\t\t<url>https://example.com/a?b=1&amp;c=2</url>\n"
                          "\t\t<sourcedisplayname>某公众号</sourcedisplayname>\n"
                          "\t\t<mmreader><category count=\"1\"><item><title>inner</title></item></category>"
                          "</mmreader>")
            << Kind::Link << QString("[链接]") << QString("[链接] 标题 & more\n一段描述 第二行\n某公众号");
        // Music shows the title and the description joined by a dash, without the label in front.
        QTest::newRow("music")
            << 49
            << appMessage(
                   3, "<title>晴天</title><des>周某</des><url>http://m/x</url><dataurl>http://m/d</dataurl>")
            << Kind::Music << QString("[音乐]") << QString("晴天 — 周某");
        // A mini program shows its source name, then the title; subtype 36 takes the name from
        // weappinfo's appname when sourcedisplayname is missing.
        QTest::newRow("mini program 33")
            << 49
            << appMessage(
                   33,
                   "<title>点外卖</title><sourcedisplayname>某外卖</sourcedisplayname>"
                   "<weappinfo><pagepath><![CDATA[pages/index]]></pagepath><appid>wx1</appid></weappinfo>")
            << Kind::MiniProgram << QString("[小程序]") << QString("某外卖: 点外卖");
        QTest::newRow("mini program 36, name in weappinfo")
            << 49 << appMessage(36, "<title>游戏</title><weappinfo><appname>小游戏</appname></weappinfo>")
            << Kind::MiniProgram << QString("[小程序]") << QString("小游戏: 游戏");
        // A channels post ignores the placeholder title and shows finderFeed's nickname and desc.
        QTest::newRow("channels post")
            << 49
            << appMessage(51,
                          "<title>当前微信版本不支持展示该内容</title><finderFeed><objectId>1</objectId>"
                          "<nickname>作者</nickname><desc><![CDATA[一条视频的描述]]></desc></finderFeed>")
            << Kind::ChannelsPost << QString("[视频号]") << QString("作者: 一条视频的描述");
        // A pat shows only its title.
        QTest::newRow("pat")
            << 49
            << appMessage(62,
                          "<title><![CDATA[\"Al\" 拍了拍 \"Bob\"]]></title><patMsg><chatUser>x</chatUser>"
                          "</patMsg>")
            << Kind::Pat << QString("[拍一拍]") << QString("\"Al\" 拍了拍 \"Bob\"");
        // A quote shows the reply title, then the quoted sender and content in corner brackets;
        // the content's own "wxid_a:\n" group prefix is dropped.
        QTest::newRow("quote of text, group prefix in the quote")
            << 49
            << appMessage(57,
                          "<title>好的，收到</title><refermsg><type>1</type><svrid>123</svrid>"
                          "<fromusr>wxid_a</fromusr><chatusr>wxid_a</chatusr><displayname>Al</displayname>"
                          "<content>wxid_a:\n明天 9 点开会</content><createtime>1699934400</createtime>"
                          "</refermsg>")
            << Kind::Quote << QString("[引用]") << QString("好的，收到\n「Al：明天 9 点开会」");
        // Quoted content that is not text is read from its escaped markup and shown by kind, so a
        // picture gives [图片].
        QTest::newRow("quote of a picture")
            << 49
            << appMessage(57,
                          "<title>这张不错</title><refermsg><type>3</type><displayname>Bob</displayname>"
                          "<content>&lt;msg&gt;&lt;img md5=\"x\"/&gt;&lt;/msg&gt;</content></refermsg>")
            << Kind::Quote << QString("[引用]") << QString("这张不错\n「Bob：[图片]」");
        // A quoted app message shows its label and title.
        QTest::newRow("quote of a link")
            << 49
            << appMessage(57,
                          "<title>看看</title><refermsg><type>49</type><displayname>Bob</displayname>"
                          "<content>" +
                              escaped(appMessage(5, "<title>文章</title><url>https://a</url>")) +
                              "</content></refermsg>")
            << Kind::Quote << QString("[引用]") << QString("看看\n「Bob：[链接] 文章」");
        // The quoted file shows its size as well: 2048 bytes is shown as 2.0 KB.
        QTest::newRow("quote of a file")
            << 49
            << appMessage(57,
                          "<title>收到</title><refermsg><type>49</type><displayname>Bob</displayname>"
                          "<content>" +
                              escaped(appMessage(6,
                                                 "<title>a.pdf</title><appattach><totallen>2048</totallen>"
                                                 "<fileext>pdf</fileext></appattach>")) +
                              "</content></refermsg>")
            << Kind::Quote << QString("[引用]") << QString("收到\n「Bob：[文件] a.pdf (2.0 KB)」");
        // A quoted music message keeps its [音乐] label, which music messages do not show on their
        // own.
        QTest::newRow("quote of music keeps the label")
            << 49
            << appMessage(57,
                          "<title>好听</title><refermsg><type>49</type><displayname>Bob</displayname>"
                          "<content>" +
                              escaped(appMessage(3, "<title>晴天</title><des>周某</des>")) +
                              "</content></refermsg>")
            << Kind::Quote << QString("[引用]") << QString("好听\n「Bob：[音乐] 晴天 — 周某」");
        // Quoted content that breaks off mid-XML still gives what was read: appmsg has no type
        // element, so the label is [应用消息], followed by the title 半截.
        QTest::newRow("quote of a quote in XML that is broken")
            << 49
            << appMessage(
                   57,
                   "<title>嗯</title><refermsg><type>49</type><displayname>Bob</displayname>"
                   "<content>&lt;msg&gt;&lt;appmsg&gt;&lt;title&gt;半截&lt;/title&gt;&lt;des&gt;</content>"
                   "</refermsg>")
            << Kind::Quote << QString("[引用]") << QString("嗯\n「Bob：[应用消息] 半截」");
        // 1572864 bytes is 1.5 × 1024 × 1024, shown as 1.5 MB; sizes step by 1024.
        QTest::newRow("file")
            << 49
            << appMessage(6,
                          "<title>季度报告.pdf</title><des></des><appattach><totallen>1572864</totallen>"
                          "<attachid>@cdn_x</attachid><emoticonmd5></emoticonmd5><fileext>pdf</fileext>"
                          "<cdnattachurl>u</cdnattachurl></appattach><md5>abc</md5>")
            << Kind::File << QString("[文件]") << QString("[文件] 季度报告.pdf (1.5 MB)");
        // Below 1 KB the size is shown in bytes, and totallen may come before or after fileext.
        QTest::newRow("small file") << 49
                                    << appMessage(6,
                                                  "<title>a.txt</title><appattach><fileext>txt</fileext>"
                                                  "<totallen>12</totallen></appattach>")
                                    << Kind::File << QString("[文件]") << QString("[文件] a.txt (12 B)");
        // After the record title, each item is shown as sender：text, one per line; datatype 2
        // gives [图片], 5 a link with its title, and 8 a file by its title.
        QTest::newRow("forwarded record")
            << 49
            << forwarded(recordInfo(
                   dataItem(1, "Al", "<datadesc>在吗</datadesc>") +
                   dataItem(2, "Bob", "<datafmt>jpg</datafmt>", "b2") +
                   dataItem(5, "Cy", "<datatitle>文章</datatitle><link>https://a</link>", "c3") +
                   dataItem(8, "Al", "<datatitle>表.xlsx</datatitle><datafmt>xlsx</datafmt>", "d4")))
            << Kind::ForwardedRecord << QString("[聊天记录]")
            << QString(
                   "[聊天记录] 群聊的聊天记录\nAl：在吗\nBob：[图片]\nCy：[链接] 文章\nAl：[文件] 表.xlsx");
        // paysubtype 3 reads as received (已收款), 1 as sent (发起转账) and 4 as returned (已退还); the
        // amount comes from feedesc, and the memo follows when there is one.
        QTest::newRow("transfer received")
            << 49
            << appMessage(2000,
                          "<title><![CDATA[微信转账]]></title><des><![CDATA[收到转账100.00元]]></des>"
                          "<wcpayinfo><paysubtype>3</paysubtype><feedesc><![CDATA[￥100.00]]></feedesc>"
                          "<transcationid>t</transcationid><pay_memo><![CDATA[房租]]></pay_memo>"
                          "</wcpayinfo>")
            << Kind::Transfer << QString("[转账]") << QString("[转账] ￥100.00 已收款 房租");
        QTest::newRow("transfer sent, no memo")
            << 49
            << appMessage(2000,
                          "<title>微信转账</title><wcpayinfo><feedesc>￥5.00</feedesc><paysubtype>1"
                          "</paysubtype></wcpayinfo>")
            << Kind::Transfer << QString("[转账]") << QString("[转账] ￥5.00 发起转账");
        QTest::newRow("transfer returned")
            << 49
            << appMessage(2000,
                          "<wcpayinfo><paysubtype>4</paysubtype><feedesc>"
                          "￥5.00</feedesc></wcpayinfo>")
            << Kind::Transfer << QString("[转账]") << QString("[转账] ￥5.00 已退还");
        // A red packet shows its sendertitle.
        QTest::newRow("red packet")
            << 49
            << appMessage(2001,
                          "<title><![CDATA[微信红包]]></title><des><![CDATA[我给你发了一个红包，赶紧去拆!]]>"
                          "</des><wcpayinfo><sendertitle><![CDATA[恭喜发财，大吉大利]]></sendertitle>"
                          "<receivertitle><![CDATA[恭喜发财，大吉大利]]></receivertitle></wcpayinfo>")
            << Kind::RedPacket << QString("[红包]") << QString("[红包] 恭喜发财，大吉大利");
        // An unknown subtype falls back to the [应用消息] label and the title.
        QTest::newRow("other app subtype")
            << 49 << appMessage(24, "<title>笔记</title><des>d</des>") << Kind::AppOther
            << QString("[应用消息]") << QString("[应用消息] 笔记");
        QTest::newRow("app message without a type")
            << 49 << QString("<msg><appmsg><title>只有标题</title></appmsg></msg>") << Kind::AppOther
            << QString("[应用消息]") << QString("[应用消息] 只有标题");
        // An unclosed body still sets the kind (link) and title from what was read; the unfinished
        // des adds nothing.
        QTest::newRow("app message not well-formed")
            << 49 << QString("<msg><appmsg><type>5</type><title>半截标题</title><des>d") << Kind::Link
            << QString("[链接]") << QString("[链接] 半截标题");
        QTest::newRow("app message, no title anywhere")
            << 49 << QString("<msg><appmsg><type>999</type></appmsg></msg>") << Kind::AppOther
            << QString("[应用消息]") << QString("[应用消息]");
        // A body that is not XML, or has no title, gives the label alone.
        QTest::newRow("app message that is no XML") << 49 << QString("plain words") << Kind::AppOther
                                                    << QString("[应用消息]") << QString("[应用消息]");
        // Blanks before the root are accepted, and no declaration is needed.
        QTest::newRow("app message, leading blanks and no declaration")
            << 49 << QString("\n  <msg><appmsg><type>5</type><title>t</title></appmsg></msg>") << Kind::Link
            << QString("[链接]") << QString("[链接] t");

        // A notice of type 10002 shows text taken from where the sysmsg type attribute says:
        // replacemsg for a recall, the text element for an edit-revoke.
        QTest::newRow("recall notice")
            << 10002
            << QString(
                   "<sysmsg type=\"revokemsg\"><revokemsg><session>wxid_a</session><msgid>1</msgid>"
                   "<newmsgid>2</newmsgid><replacemsg><![CDATA[\"Al\" 撤回了一条消息]]></replacemsg>"
                   "</revokemsg></sysmsg>")
            << Kind::Notice << QString("[系统消息]") << QString("\"Al\" 撤回了一条消息");
        QTest::newRow("edit-revoke notice")
            << 10002
            << QString(
                   "<sysmsg type=\"editrevokecontent\"><editrevokecontent><text><![CDATA[你撤回了一条消息]]>"
                   "</text><revoketime>0</revoketime></editrevokecontent></sysmsg>")
            << Kind::Notice << QString("[系统消息]") << QString("你撤回了一条消息");
        // A template replaces each $name$ with its link's members' nicknames, joined by the link's
        // separator.
        QTest::newRow("invite template")
            << 10002
            << QString(
                   "<sysmsg type=\"sysmsgtemplate\">\n<sysmsgtemplate>\n<content_template "
                   "type=\"tmpl_type_profile\">\n<plain><![CDATA[]]></"
                   "plain>\n<template><![CDATA[\"$username$\""
                   "邀请\"$names$\"加入了群聊]]></template>\n<link_list>\n<link name=\"username\" "
                   "type=\"link_profile\"><memberlist><member><username><![CDATA[wxid_a]]></username>"
                   "<nickname><![CDATA[Al]]></nickname></member></memberlist></link>\n<link name=\"names\" "
                   "type=\"link_profile\"><memberlist><member><username><![CDATA[wxid_b]]></username>"
                   "<nickname><![CDATA[Bob]]></nickname></member><member><username><![CDATA[wxid_c]]>"
                   "</username><nickname><![CDATA[Cy]]></nickname></member></memberlist><separator>"
                   "<![CDATA[、]]></separator></link>\n</link_list>\n</content_template>\n</sysmsgtemplate>"
                   "\n</sysmsg>")
            << Kind::Notice << QString("[系统消息]") << QString("\"Al\"邀请\"Bob、Cy\"加入了群聊");
        // A member without a nickname shows its username, a link_revoke link shows its title, and
        // the double space before $revoke$ collapses to one.
        QTest::newRow("template with a revoke link and a custom separator")
            << 10002
            << QString(
                   "<sysmsg type=\"sysmsgtemplate\"><sysmsgtemplate><content_template "
                   "type=\"tmpl_type_profile\">"
                   "<template><![CDATA[你邀请$names$加入了群聊  $revoke$]]></template><link_list>"
                   "<link name=\"names\" type=\"link_profile\"><memberlist><member><nickname>A</nickname>"
                   "</member><member><username>wxid_b</username></member></memberlist><separator>, "
                   "</separator></link><link name=\"revoke\" type=\"link_revoke\"><title>撤销</title>"
                   "<usernamelist><username>wxid_b</username></usernamelist></link></link_list>"
                   "</content_template></sysmsgtemplate></sysmsg>")
            << Kind::Notice << QString("[系统消息]") << QString("你邀请A, wxid_b加入了群聊 撤销");
        // An unknown notice gives the label alone.
        QTest::newRow("unknown notice")
            << 10002 << QString("<sysmsg type=\"roomtoolstips\"><x>1</x></sysmsg>") << Kind::Notice
            << QString("[系统消息]") << QString("[系统消息]");

        // Mail shows its top-level title, not the subject.
        QTest::newRow("mail keeps a readable title")
            << 35
            << QString(
                   "<msg><pushmail><content><subject>s</subject></content></pushmail><title>邮件标题</"
                   "title></msg>")
            << Kind::System << QString() << QString("邮件标题");
        // A friend request shows its content attribute.
        QTest::newRow("friend request")
            << 37 << QString("<msg fromusername=\"wxid_x\" fromnickname=\"X\" content=\"我是 X\" />")
            << Kind::System << QString() << QString("我是 X");
        // Unknown types have kind Other: plain text is shown as it is, and XML is shown as [消息].
        QTest::newRow("unknown type, plain text")
            << 9999 << QString("some text") << Kind::Other << QString() << QString("some text");
        QTest::newRow("unknown type, XML")
            << 51 << QString("<msg><op id='5'><username>x</username></op></msg>") << Kind::Other << QString()
            << QString("[消息]");
    }
    void kinds() {
        QFETCH(int, type);
        QFETCH(QString, body);
        QFETCH(Kind, kind);
        QFETCH(QString, label);
        QFETCH(QString, display);
        const MessageKinds::Parsed p = MessageKinds::read(type, body);
        QCOMPARE(p.kind, kind);
        QCOMPARE(p.label, label);
        QCOMPARE(p.displayText, display);
        // displayText(type, body) must give the same text as read().displayText.
        QCOMPARE(MessageKinds::displayText(type, body), display);
    }

    // Markup read as XML defines it: references, line ends, comments, quoting, cut or wrong ends.
    void markup_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("display");
        QTest::addColumn<bool>("incomplete");
        // Decimal and hexadecimal character references and the five predefined named references
        // are decoded.
        QTest::newRow("character and named references")
            << 49
            << appMessage(5, "<title>&#20013;&#x6587; &lt;b&gt; &quot;q&quot; &apos;a&apos; &amp;</title>")
            << QString("[链接] 中文 <b> \"q\" 'a' &") << false;
        // A reference above U+FFFF becomes a surrogate pair in the QString.
        QTest::newRow("reference to a character outside the BMP")
            << 49 << appMessage(5, "<title>笑&#x1F600;</title>") << QString("[链接] 笑\U0001F600") << false;
        // CR LF inside a title shows as a single space.
        QTest::newRow("CR LF inside a text")
            << 49 << appMessage(5, "<title>一\r\n二</title>") << QString("[链接] 一 二") << false;
        // Comments and processing instructions inside text are dropped, and the text on both sides
        // joins.
        QTest::newRow("comment and processing instruction inside a title")
            << 49 << appMessage(5, "<title>前<!-- 注释 -->后<?pi x?></title>") << QString("[链接] 前后")
            << false;
        QTest::newRow("text, CDATA and text together")
            << 49 << appMessage(5, "<title>a &amp; <![CDATA[<b> & ]]>c</title>")
            << QString("[链接] a & <b> & c") << false;
        // Single quotes delimit attributes as double quotes do; the coordinates 1 and 2 print as
        // (1.000000, 2.000000).
        QTest::newRow("single-quoted attributes with references")
            << 48 << QString("<msg><location poiname='A &amp; B' label=\"L\" x='1' y='2'/></msg>")
            << QString("[位置] A & B L (1.000000, 2.000000)") << false;
        // What was read before the fault stays.
        QTest::newRow("wrong end tag cuts the reading")
            << 49 << QString("<msg><appmsg><type>5</type><title>前半</title><des>x</wrong></appmsg></msg>")
            << QString("[链接] 前半\nx") << true;
        // An unquoted attribute value stops the reading there; the title read before it stays, and
        // incomplete is set.
        QTest::newRow("attribute without quotes cuts the reading")
            << 49 << QString("<msg><appmsg><type>5</type><title>t</title><x a=1/></appmsg></msg>")
            << QString("[链接] t") << true;
        // &nbsp; is not a predefined XML entity, so reading stops inside des, keeping the "a"
        // before it.
        QTest::newRow("unknown named reference cuts the reading")
            << 49 << QString("<msg><appmsg><type>5</type><title>t</title><des>a&nbsp;b</des></appmsg></msg>")
            << QString("[链接] t\na") << true;
        // Content after the root element is not read and marks the result incomplete; blanks alone
        // after the root do not.
        QTest::newRow("a second root is not read")
            << 49
            << QString(
                   "<msg><appmsg><type>5</type><title>t</title></appmsg></msg><msg><title>x</title></msg>")
            << QString("[链接] t") << true;
        QTest::newRow("blanks after the root")
            << 49 << QString("<msg><appmsg><type>5</type><title>t</title></appmsg></msg>\n \r\n\t")
            << QString("[链接] t") << false;
        // Text that is not blank after the root is a fault as well.
        QTest::newRow("text after the root cuts the reading")
            << 49 << QString("<msg><appmsg><type>5</type><title>t</title></appmsg></msg>\nx")
            << QString("[链接] t") << true;
    }
    void markup() {
        QFETCH(int, type);
        QFETCH(QString, body);
        QFETCH(QString, display);
        QFETCH(bool, incomplete);
        const MessageKinds::Parsed p = MessageKinds::read(type, body);
        QCOMPARE(p.displayText, display);
        // incomplete reports that reading stopped at a fault before the end of the document.
        QCOMPARE(p.incomplete, incomplete);
    }

    // A record longer than one field's bound keeps all its items: it is a document, not a field.
    void longRecordKeepsEveryItem() {
        QString items;
        // 60 items, each with a description of more than 80 characters, give a record more than
        // twice kMaxFieldChars long.
        for (int i = 0; i < 60; ++i)
            items += dataItem(
                1, "S",
                "<datadesc>第" + QString::number(i) + "句" + QString("话").repeated(80) + "</datadesc>",
                QString::number(i));
        const QString info = recordInfo(items);
        QVERIFY(info.size() > MessageKinds::kMaxFieldChars * 2);
        const auto p = MessageKinds::read(49, forwarded(info));
        QCOMPARE(p.items.size(), 60);
        QVERIFY(p.items.last().text.startsWith("第59句"));
        // itemsLeftOff counts items read but not kept; here there are none.
        QCOMPARE(p.itemsLeftOff, 0);
    }

    void facts() {
        const auto link = MessageKinds::read(
            49, appMessage(5,
                           "<title>t</title><des>d</des><url>https://example.com/a?b=1&amp;c=2</url>"
                           "<sourcedisplayname>s</sourcedisplayname>"));
        // The &amp; in the URL is decoded.
        QCOMPARE(link.url, QString("https://example.com/a?b=1&c=2"));
        QCOMPARE(link.sourceName, QString("s"));
        // fromUserName comes from msg's fromusername, outside appmsg.
        QCOMPARE(link.fromUserName, QString("wxid_sender01"));
        QCOMPARE(link.appType, 5);

        const auto file = MessageKinds::read(
            49, appMessage(6,
                           "<title>季度报告.pdf</title><appattach><totallen>1572864</totallen>"
                           "<fileext>PDF</fileext></appattach>"));
        QCOMPARE(file.fileName, QString("季度报告.pdf"));
        // fileExt keeps the case it is stored in (PDF).
        QCOMPARE(file.fileExt, QString("PDF"));
        QCOMPARE(file.fileSize, 1572864);

        const auto video =
            MessageKinds::read(43, "<msg><videomsg playlength=\"75\" fromusername=\"wxid_v\"/></msg>");
        QCOMPARE(video.durationSeconds, 75);
        QCOMPARE(video.fromUserName, QString("wxid_v"));

        const auto voice = MessageKinds::read(34, "<msg><voicemsg voicelength=\"3200\"/></msg>");
        // voicelength is in milliseconds and rounds up: 3200 gives 4 seconds, not 3.
        QCOMPARE(voice.durationSeconds, 4);

        const auto place = MessageKinds::read(
            48, "<msg><location x=\"-33.8\" y=\"151.2\" label=\"L\" poiname=\"P\"/></msg>");
        QVERIFY(place.hasCoordinates);
        // x is the latitude and y the longitude.
        QCOMPARE(place.latitude, -33.8);
        QCOMPARE(place.longitude, 151.2);
        QCOMPARE(place.placeName, QString("P"));
        QCOMPARE(place.address, QString("L"));
        const auto offMap =
            MessageKinds::read(48, "<msg><location x=\"1e9\" y=\"nan\" poiname=\"P\"/></msg>");
        QVERIFY(!offMap.hasCoordinates);
        QCOMPARE(offMap.displayText, QString("[位置] P"));

        const auto card = MessageKinds::read(42, "<msg username=\"wxid_c\" nickname=\"N\" alias=\"a\"/>");
        QCOMPARE(card.cardUserName, QString("wxid_c"));
        QCOMPARE(card.cardNickname, QString("N"));
        QCOMPARE(card.cardAlias, QString("a"));

        const auto transfer =
            MessageKinds::read(49, appMessage(2000,
                                              "<wcpayinfo><paysubtype>3</paysubtype><feedesc>￥1.00</feedesc>"
                                              "<pay_memo>m</pay_memo></wcpayinfo>"));
        QCOMPARE(transfer.amount, QString("￥1.00"));
        QCOMPARE(transfer.memo, QString("m"));
        // paysubtype 3 gives the state 已收款.
        QCOMPARE(transfer.transferState, QString("已收款"));

        const auto quote = MessageKinds::read(
            49, appMessage(57,
                           "<title>r</title><refermsg><type>1</type><displayname>Al</displayname>"
                           "<content>q</content></refermsg>"));
        QCOMPARE(quote.quotedSender, QString("Al"));
        QCOMPARE(quote.quotedText, QString("q"));
        QCOMPARE(quote.quotedType, 1);
        QCOMPARE(quote.title, QString("r"));
    }

    void forwardedItems() {
        // A record to nest inside an item of datatype 17.
        const QString nested = recordInfo(dataItem(1, "Inner", "<datadesc>里层</datadesc>"), "里层记录");
        const auto p = MessageKinds::read(
            49, forwarded(recordInfo(
                    dataItem(1, "Al", "<datadesc>第一条\n两行</datadesc>") +
                    dataItem(4, "Bob", "<datafmt>mp4</datafmt>", "v9") +
                    dataItem(17, "Cy", "<datatitle>里层记录</datatitle><recordxml>" + nested + "</recordxml>",
                             "n1") +
                    dataItem(6, "Al", "<locitem><poiname>公园</poiname><label>路</label></locitem>"))));
        QCOMPARE(p.items.size(), 4);
        QCOMPARE(p.items[0].sender, QString("Al"));
        QCOMPARE(p.items[0].time, QString("2023-11-14 12:01"));
        QCOMPARE(p.items[0].kind, Kind::Text);
        // Item text keeps its line break.
        QCOMPARE(p.items[0].text, QString("第一条\n两行"));
        // Datatype 4 is a video; dataId comes from dataid and fileExt from datafmt.
        QCOMPARE(p.items[1].kind, Kind::Video);
        QCOMPARE(p.items[1].dataId, QString("v9"));
        QCOMPARE(p.items[1].fileExt, QString("mp4"));
        // Datatype 17 is a nested record shown by its title; its recordxml is kept in nestedRecord
        // for readForwardedRecord to open later.
        QCOMPARE(p.items[2].kind, Kind::ForwardedRecord);
        QCOMPARE(p.items[2].text, QString("[聊天记录] 里层记录"));
        // A datatype 6 location shows its poiname and label.
        QCOMPARE(p.items[3].kind, Kind::Location);
        QCOMPARE(p.items[3].text, QString("[位置] 公园 路"));

        // The nested record opens the same way.
        const auto inner = MessageKinds::readForwardedRecord(p.items[2].nestedRecord);
        QCOMPARE(inner.title, QString("里层记录"));
        QCOMPARE(inner.items.size(), 1);
        QCOMPARE(inner.items[0].text, QString("里层"));
        QCOMPARE(inner.displayText, QString("[聊天记录] 里层记录\nInner：里层"));

        // The items' text may also arrive escaped instead of in CDATA.
        const QString escapedRecord =
            appMessage(19, "<title>t</title><recorditem>" +
                               escaped(recordInfo(dataItem(1, "Al", "<datadesc>x &amp; y</datadesc>"))) +
                               "</recorditem>");
        const auto fromEscaped = MessageKinds::read(49, escapedRecord);
        QCOMPARE(fromEscaped.items.size(), 1);
        QCOMPARE(fromEscaped.items[0].text, QString("x & y"));
    }

    // Hostile bodies: each gives text, bounded, quickly.
    void hostile_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("display");

        // Nine levels of entities, each ten times the one before, would expand to 10^9 "lol"s; the
        // result is the label alone, so nothing of the root is read once the DOCTYPE is met.
        const QString laughs =
            "<?xml version=\"1.0\"?>\n<!DOCTYPE msg [\n<!ENTITY lol \"lol\">\n"
            "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
            "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
            "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
            "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n"
            "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">\n"
            "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">\n"
            "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">\n"
            "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">\n"
            "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">\n]>\n"
            "<msg><appmsg><type>5</type><title>&lol9;</title></appmsg></msg>";
        QTest::newRow("billion laughs") << 49 << laughs << QString("[应用消息]");
        // An entity naming a system file is not loaded; as with the entities above, the DOCTYPE
        // leaves only the label.
        const QString external =
            "<?xml version=\"1.0\"?><!DOCTYPE msg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
            "<msg><appmsg><type>5</type><title>&x;</title></appmsg></msg>";
        QTest::newRow("external entity") << 49 << external << QString("[应用消息]");
        // An undeclared reference stops the reading; the text before it stays.
        QTest::newRow("undeclared entity")
            << 49 << QString("<msg><appmsg><type>5</type><title>a &bogus; b</title></appmsg></msg>")
            << QString("[链接] a");

        // A title of ten million characters is past the input bound, so the link shows no title at
        // all.
        const QString bigTitle = QString("长").repeated(10 * 1024 * 1024);
        QTest::newRow("10 MB title") << 49 << appMessage(5, "<title>" + bigTitle + "</title>")
                                     << QString("[链接]");
        // A title over the field bound keeps kMaxFieldChars characters followed by an ellipsis.
        QTest::newRow("title of 5,000 characters")
            << 49 << appMessage(5, "<title>" + QString("t").repeated(5000) + "</title>")
            << QString("[链接] " + QString("t").repeated(MessageKinds::kMaxFieldChars) + "…");

        // 10,000 items: the display lists the first kMaxRecordItems of them, then a line holding
        // only an ellipsis.
        QString items;
        for (int i = 0; i < 10000; ++i)
            items += dataItem(1, "S", "<datadesc>m" + QString::number(i) + "</datadesc>", QString::number(i));
        QString many = "[聊天记录] 群聊的聊天记录";
        for (int i = 0; i < MessageKinds::kMaxRecordItems; ++i)
            many += "\nS：m" + QString::number(i);
        many += "\n…";
        QTest::newRow("10,000 forwarded items") << 49 << forwarded(recordInfo(items)) << many;

        // Deep nesting after the title still leaves the title.
        QTest::newRow("nesting 1,000 deep")
            << 49
            << appMessage(5, "<title>深</title>" + QString("<a>").repeated(1000) + "x" +
                                 QString("</a>").repeated(1000))
            << QString("[链接] 深");
        // Nesting before anything else leaves nothing to read but the label.
        QTest::newRow("nesting 1,000 deep before anything")
            << 49 << QString("<a>").repeated(1000) + "<title>x</title>" << QString("[应用消息]");
        // QString::fromUtf8 turns the bad bytes into replacement characters, and the title keeps
        // them.
        QTest::newRow("invalid UTF-8")
            << 49 << appMessage(5, "<title>" + QString::fromUtf8("ok \xff\xfe\xc3 end") + "</title>")
            << QString::fromUtf8("[链接] ok \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd end");
        // A control character is not allowed in XML text, so reading stops after "a".
        QTest::newRow("control characters")
            << 49 << appMessage(5, QString("<title>a\x01") + "b</title>") << QString("[链接] a");
        // The url does not enter the display text.
        QTest::newRow("javascript URL stays text")
            << 49 << appMessage(5, "<title>点我</title><url>javascript:alert(1)</url>")
            << QString("[链接] 点我");
        // In the displayed file name the slashes become underscores, and the extension is cleaned
        // as extensions_data shows.
        QTest::newRow("file extension climbing out")
            << 49
            << appMessage(6,
                          "<title>../../x</title><appattach><fileext>../../x</fileext><totallen>1</totallen>"
                          "</appattach>")
            << QString("[文件] .._.._x (1 B)");
        // Empty and declaration-only bodies give the label.
        QTest::newRow("empty body") << 49 << QString() << QString("[应用消息]");
        QTest::newRow("only a declaration")
            << 49 << QString("<?xml version=\"1.0\"?>") << QString("[应用消息]");
        // The second root is not read, and the first root's link stays.
        QTest::newRow("two roots") << 49
                                   << QString(
                                          "<msg><appmsg><type>5</type><title>a</title></appmsg></msg><msg/>")
                                   << QString("[链接] a");
        // Seven levels of quotes: the display shows the outer reply and one level of the quoted
        // quote, as its label and title.
        QTest::newRow("quote nested in quotes") << 49 << [] {
            QString body = appMessage(57,
                                      "<title>0</title><refermsg><type>1</type><content>deep</content>"
                                      "</refermsg>");
            for (int i = 1; i <= 6; ++i)
                body = appMessage(57, "<title>" + QString::number(i) +
                                          "</title><refermsg><type>49</type><displayname>D</displayname>"
                                          "<content>" +
                                          escaped(body) + "</content></refermsg>");
            return body;
        }() << QString("6\n「D：[引用] 5」");
    }
    void hostile() {
        QFETCH(int, type);
        QFETCH(QString, body);
        QFETCH(QString, display);
        const MessageKinds::Parsed p = MessageKinds::read(type, body);
        QCOMPARE(p.displayText, display);
        // For every case: no raw markup, no expanded entity text, at most 300 KiB of display, and
        // a title no longer than kMaxFieldChars plus its ellipsis.
        QVERIFY(!p.displayText.contains("<msg"));
        QVERIFY(!p.displayText.contains("lollol"));
        QVERIFY(p.displayText.size() <= 300 * 1024);
        QVERIFY(p.title.size() <= MessageKinds::kMaxFieldChars + 1);
    }

    void hostileFacts() {
        const auto script =
            MessageKinds::read(49, appMessage(5, "<title>t</title><url>javascript:alert(1)</url>"));
        // The url fact is kept as written, while isWebUrl accepts only http and https, in any case
        // and after leading blanks.
        QCOMPARE(script.url, QString("javascript:alert(1)"));
        QVERIFY(!MessageKinds::isWebUrl(script.url));
        QVERIFY(MessageKinds::isWebUrl(" https://a"));
        QVERIFY(MessageKinds::isWebUrl("HTTP://a"));
        QVERIFY(!MessageKinds::isWebUrl("file:///etc/passwd"));
        QVERIFY(!MessageKinds::isWebUrl("httpx://a"));

        const auto items = MessageKinds::read(49, [] {
            QString list;
            for (int i = 0; i < 10000; ++i)
                list += dataItem(1, "S", "<datadesc>m</datadesc>", QString::number(i));
            return forwarded(recordInfo(list));
        }());
        // items are capped at kMaxRecordItems.
        QCOMPARE(items.items.size(), MessageKinds::kMaxRecordItems);
        // The record is cut at the input bound; what was read past the shown items is counted.
        QVERIFY(items.itemsLeftOff > 0);
        QVERIFY(items.incomplete);

        // Only opening tags, a thousand deep, mark the result incomplete.
        const auto deep = MessageKinds::read(49, QString("<a>").repeated(1000));
        QVERIFY(deep.incomplete);
        // A title of two million characters runs past the input bound, so the result is
        // incomplete.
        const auto big = MessageKinds::read(
            49, appMessage(5, "<title>" + QString("x").repeated(2 * 1024 * 1024) + "</title>"));
        QVERIFY(big.incomplete);
    }

    void extensions_data() {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("clean");
        QTest::newRow("plain") << "pdf"
                               << "pdf";
        // Dots, slashes and backslashes never survive, and of the parts left only the first is
        // kept: "pdf/../../.." gives pdf and "../../x" gives x.
        QTest::newRow("climbing") << "../../x"
                                  << "x";
        QTest::newRow("climbing after a name") << "pdf/../../.."
                                               << "pdf";
        QTest::newRow("backslashes") << "..\\..\\exe"
                                     << "exe";
        QTest::newRow("dot first") << ".docx"
                                   << "docx";
        QTest::newRow("blank") << " "
                               << "";
        // Non-ASCII letters are dropped, the result is cut to 16 characters, and a NUL inside is
        // removed.
        QTest::newRow("non-ASCII letters") << "文档"
                                           << "";
        QTest::newRow("long") << QString("a").repeated(40) << QString("a").repeated(16);
        QTest::newRow("NUL inside") << QString::fromLatin1("p\0df", 4) << "pdf";
    }
    void extensions() {
        QFETCH(QString, ext);
        QFETCH(QString, clean);
        QCOMPARE(MessageKinds::cleanExtension(ext), clean);
        const auto file =
            MessageKinds::read(49, appMessage(6, "<title>f</title><appattach><fileext>" +
                                                     ext.toHtmlEscaped() + "</fileext></appattach>"));
        // NUL is not allowed in XML text, so the read check runs only for extensions without it.
        if (!ext.contains(QChar(0)))
            QCOMPARE(file.fileExt, clean);
    }

    void kindNames() {
        // Each of these 22 kinds has a fixed lowercase name, with underscores between words;
        // AppOther is named app.
        const QList<std::pair<Kind, QString>> names = {
            {Kind::Text, "text"},
            {Kind::Picture, "picture"},
            {Kind::Voice, "voice"},
            {Kind::Video, "video"},
            {Kind::Sticker, "sticker"},
            {Kind::Call, "call"},
            {Kind::Location, "location"},
            {Kind::Card, "card"},
            {Kind::Link, "link"},
            {Kind::Music, "music"},
            {Kind::MiniProgram, "mini_program"},
            {Kind::ChannelsPost, "channels_post"},
            {Kind::Pat, "pat"},
            {Kind::Quote, "quote"},
            {Kind::File, "file"},
            {Kind::ForwardedRecord, "forwarded_record"},
            {Kind::Transfer, "transfer"},
            {Kind::RedPacket, "red_packet"},
            {Kind::AppOther, "app"},
            {Kind::System, "system"},
            {Kind::Notice, "notice"},
            {Kind::Other, "other"},
        };
        for (const auto& [kind, name] : names)
            QCOMPARE(MessageKinds::kindName(kind), name);
    }
};

QTEST_APPLESS_MAIN(TestMessageKinds)
#include "tst_MessageKinds.moc"

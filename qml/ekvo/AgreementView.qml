import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

// The service and privacy agreement a founder reads before registering an organisation, from the
// registration window's "服务及隐私协议". Escape and "关闭" close it.
Window {
    id: agreement
    objectName: "agreementView"
    title: "服务及隐私协议"
    width: 460
    height: 420
    minimumWidth: 360
    minimumHeight: 300
    flags: Qt.Dialog | Qt.WindowStaysOnTopHint
    color: "#ffffff"

    Shortcut {
        sequence: "Escape"
        onActivated: agreement.close()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label {
            objectName: "agreementTitle"
            text: "Ekvo企业版服务及隐私协议"
            textFormat: Text.PlainText
            font.pixelSize: 16
            color: "#222222"
        }
        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            Label {
                objectName: "agreementText"
                width: scroller.availableWidth
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: "#333333"
                lineHeight: 1.2
                text: "一、服务内容\n"
                      + "Ekvo企业版为组织提供即时消息、群组、文件传送、通讯录与办公应用等服务。注册组织的创建者成为该组织的管理员，"
                      + "负责添加成员、维护组织信息，并对组织内的使用负责。\n\n"
                      + "二、帐号与密码\n"
                      + "注册时需以手机号接收验证码以证明号码归您所有。请妥善保管登录密码，不要告诉他人；"
                      + "通过您的帐号进行的操作视为您本人的操作。发现帐号被他人使用时，请及时修改密码。\n\n"
                      + "三、使用规范\n"
                      + "您不得利用本服务发布违反法律法规、侵犯他人权益的内容，也不得干扰服务的正常运行。"
                      + "对违反本协议的帐号，服务方可暂停或终止其服务。\n\n"
                      + "四、个人信息与隐私\n"
                      + "为提供服务，我们会保存您的姓名、手机号、组织信息以及您发送和接收的消息与文件。"
                      + "这些信息仅用于提供和改进本服务，除法律要求或经您同意外，不会提供给第三方。"
                      + "组织管理员可查看和维护本组织的通讯录信息。\n\n"
                      + "五、信息安全\n"
                      + "我们采取加密传输等措施保护您的信息安全，但无法保证网络传输绝对安全；"
                      + "请不要通过本服务传送您不愿被他人知悉的敏感信息。\n\n"
                      + "六、协议的变更\n"
                      + "本协议可能随服务的调整而修改，修改后的协议在程序中公布。继续使用本服务即表示您同意修改后的协议。"
            }
        }
        Button {
            objectName: "agreementClose"
            Layout.alignment: Qt.AlignRight
            text: "关闭"
            onClicked: agreement.close()
        }
    }
}

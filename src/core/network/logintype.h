#pragma once

#include "eksdk_global.h"

#include <QMetaType>

EKSDK_BEGIN_NAMESPACE

// The kind of account given to a command 39 log-in; one byte on the wire.
enum LoginType : quint8 {
    LoginTypeEkid = 0,    // the account number, sent as u32
    LoginTypePhone = 1,   // a phone number, sent as text behind the country prefix "86"
    LoginTypeAccount = 2, // an account name, sent as text
    LoginTypeNumber = 3,  // a number, sent as u32 like the account number
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::LoginType)

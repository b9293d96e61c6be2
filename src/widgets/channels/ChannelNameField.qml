// The channel-name field of the channel editor: at most 11 characters; only letters, digits, blanks and
// underscores can be typed, and every change drops surrounding blanks. name_edited(name) reports each
// edit of the user.
import QtQuick
import Velquist

BetterTextInput {
    id: field
    signal name_edited(string name)
    max_chars: 11
    regex: "[^\\p{L}\\p{N} _]"
    onTextChanged: {
        const trimmed = field.text.trim()
        if (trimmed !== field.text)
            field.text = trimmed
    }
    onTextEdited: field.name_edited(field.text.trim())
}

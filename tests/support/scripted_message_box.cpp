/*
 * Records and answers message boxes for tests; nested instances must end in reverse order, as each
 * destructor reinstates the handler its constructor got back.
 */
#include "support/scripted_message_box.h"

CScriptedMessageBox::CScriptedMessageBox() {
    m_previous = SetMessageBoxHandler([this](const std::string& text, UINT nType) {
        m_texts.push_back(text);
        m_types.push_back(nType);
        if (m_answers.empty()) return BatchAnswer(nType);
        const int n = m_answers.front();
        m_answers.pop_front();
        return n;
    });
}

CScriptedMessageBox::~CScriptedMessageBox() {
    SetMessageBoxHandler(std::move(m_previous));
}

// A message box for tests, in place of the user.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/message_box.h"

// An answerer for tests: installed for its lifetime, it records every text and answers from a
// queue, falling back to the batch answer when the queue is empty.
class CScriptedMessageBox {
public:
    CScriptedMessageBox();
    ~CScriptedMessageBox();
    CScriptedMessageBox(const CScriptedMessageBox&) = delete;
    CScriptedMessageBox& operator=(const CScriptedMessageBox&) = delete;

    void Answer(int nId) { m_answers.push_back(nId); }

    std::vector<std::string> m_texts;
    std::vector<UINT> m_types;

private:
    std::deque<int> m_answers;
    MessageBoxHandler m_previous;
};

#pragma once

// The floating overlay that shows a dictation's progress and its last message. It draws itself
// from the controller's state; the controller only shows and hides it.
class RecordingPanel {
public:
    virtual ~RecordingPanel() = default;

    // Places it on the screen under the mouse and raises it without taking the keyboard focus.
    virtual void show() = 0;
    virtual void hide() = 0;
};

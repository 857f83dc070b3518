#pragma once

// The stage of the current dictation.
enum class Phase { idle, recording, transcribing, editing, reprocessing };

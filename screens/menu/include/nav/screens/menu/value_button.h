// Placeholder: filled in by the editor's change.
#pragma once

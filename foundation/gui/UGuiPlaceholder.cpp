// The widgets library of the foundation; its dialogs and helpers live beside this file.
namespace quorpbx_gui { int foundationGuiLinked = 1; }

"""The exception a refused module call raises."""


class NyvornError(Exception):
    """A module of the kit refused a call.

    Attributes:
        module: the module's library name ("NySkew32", "Ny1bmp32", ...).
        status: the status number the module returned (never 0).
        meaning: what the status means, in a few words (the text ``nyvorn`` prints).
        context: what the call was about (the file read or written), or "".
    """

    def __init__(self, module: str, status: int, meaning: str, context: str = ""):
        self.module = module
        self.status = status
        self.meaning = meaning
        self.context = context
        text = f"{module} status {status} ({meaning})"
        super().__init__(f"{context}: {text}" if context else text)

    def __reduce__(self):
        return (type(self), (self.module, self.status, self.meaning, self.context))

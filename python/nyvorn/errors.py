"""The exception a refused module call raises."""


class NyvornError(Exception):
    """A module of the kit refused a call.

    Attributes:
        module: the module's library name ("NySkew32", "Ny1bmp32", ...).
        status: the status number the module returned (never 0).
        meaning: what the status means, in a few words (the text ``nyvorn`` prints).
    """

    def __init__(self, module: str, status: int, meaning: str, message: str = ""):
        self.module = module
        self.status = status
        self.meaning = meaning
        text = f"{module} status {status} ({meaning})"
        if message and message != text:
            text = message if text in message else f"{message}: {text}"
        super().__init__(text)

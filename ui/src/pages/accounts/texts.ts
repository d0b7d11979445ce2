// Texts of the accounts page.
export const title = 'Accounts';
export const subtitle = 'Mit deinem Microsoft / Mojang-Account anmelden';
export const signIn = 'Mit Microsoft anmelden';
export const signInOpen = 'Login-Fenster offen...';
export const failedTitle = 'Login fehlgeschlagen';
export const ok = 'OK';
export const empty = 'Noch kein Account verbunden.';
export const signInNow = 'Jetzt anmelden';
export const activeTag = 'aktiv';
export const needsSignIn = 'Neu anmelden';
export const activate = 'Aktivieren';
export const remove = 'Entfernen';
export const removeQuestion = (username: string) => `Account "${username}" entfernen?`;
export const removeIcon = '🗑';
export const cancel = 'Abbrechen';
// Failures the page would otherwise leave unsaid.
export const activateFailed = 'Aktivieren fehlgeschlagen: ';
export const removeFailed = 'Entfernen fehlgeschlagen: ';
/** The keyring could not be reached at start, but every account still signs in from the older accounts.json. */
export const keyringTokensStayInFile =
  'Der Schlüsselbund ist nicht erreichbar. Deine Anmeldungen bleiben vorerst in accounts.json und ziehen beim nächsten Start, der ihn erreicht, dorthin um.';

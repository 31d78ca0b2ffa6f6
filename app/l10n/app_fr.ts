<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>MigrateAndUnlock</name>
    <message>
        <source>Unlock vault</source>
        <translation>Déverrouiller le coffre</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>ProVaultUnlockSteps</name>
    <message>
        <source>The setup of this PRO vault is not finished yet.</source>
        <translation>La configuration de ce coffre PRO n&apos;est pas encore terminée.</translation>
    </message>
    <message>
        <source>Your data need a migration. Please unlock your vault.</source>
        <translation>Vos données doivent être migrées. Veuillez déverrouiller votre coffre.</translation>
    </message>
</context>
<context>
    <name>RelativeTime</name>
    <message>
        <source>a moment</source>
        <translation>moins d&apos;une minute</translation>
    </message>
    <message>
        <source>a minute</source>
        <translation>environ une minute</translation>
    </message>
    <message>
        <source>%1 minutes</source>
        <translation>environ %1 minutes</translation>
    </message>
    <message>
        <source>about an hour</source>
        <translation>environ une heure</translation>
    </message>
    <message>
        <source>%1 hours</source>
        <translation>%1 heures</translation>
    </message>
    <message>
        <source>a day</source>
        <translation>environ un jour</translation>
    </message>
    <message>
        <source>%1 days</source>
        <translation>environ %1 jours</translation>
    </message>
    <message>
        <source>about a month</source>
        <translation>environ un mois</translation>
    </message>
    <message>
        <source>%1 months</source>
        <translation>environ %1 mois</translation>
    </message>
    <message>
        <source>about a year</source>
        <translation>un an</translation>
    </message>
    <message>
        <source>%1 years</source>
        <translation>%1 ans</translation>
    </message>
    <message>
        <source>%1 ago</source>
        <extracomment>The prefix and suffix around the time: French puts &quot;il y a&quot; before it, English &quot;ago&quot; after.</extracomment>
        <translation>il y a %1</translation>
    </message>
</context>
<context>
    <name>StrengthX</name>
    <message>
        <source>The password associated with this account is very weak or used in many other accounts in your vault. We advise you to change it as soon as possible.</source>
        <translation>Le mot de passe associé à ce compte est très faible ou utilisé dans de nombreux autres comptes de votre coffre-fort. Nous vous conseillons de le changer au plus vite.</translation>
    </message>
    <message>
        <source>The password associated with this account is not very strong or not unique. It would be better to change it.</source>
        <translation>Le mot de passe associé à ce compte n&apos;est pas très fort ou pas unique. Il serait préférable de le changer.</translation>
    </message>
    <message>
        <source>The password associated with this account is strong and unique. That&apos;s perfect!</source>
        <translation>Le mot de passe associé à ce compte est fort et unique. C&apos;est parfait !</translation>
    </message>
    <message>
        <source>The password strength could not be evaluated. Please contact us.</source>
        <translation>La force du mot de passe n&apos;a pas pu être évaluée. Veuillez nous contacter.</translation>
    </message>
    <message>
        <source>No weak password</source>
        <translation>Pas de mot de passe faible</translation>
    </message>
    <message>
        <source>1 weak password</source>
        <translation>1 mot de passe faible</translation>
    </message>
    <message>
        <source>%1 weak passwords</source>
        <translation>%1 mots de passe faibles</translation>
    </message>
    <message>
        <source>No medium password</source>
        <translation>Pas de mot de passe moyen</translation>
    </message>
    <message>
        <source>1 medium password</source>
        <translation>1 mot de passe moyen</translation>
    </message>
    <message>
        <source>%1 medium passwords</source>
        <translation>%1 mots de passe moyens</translation>
    </message>
    <message>
        <source>No strong password</source>
        <translation>Pas de mot de passe fort</translation>
    </message>
    <message>
        <source>1 strong password</source>
        <translation>1 mot de passe fort</translation>
    </message>
    <message>
        <source>%1 strong passwords</source>
        <translation>%1 mots de passe forts</translation>
    </message>
</context>
<context>
    <name>TrelvaneCoreExceptionTranslations</name>
    <message>
        <source>Network error: %1</source>
        <translation>Erreur réseau&#xa0;: %1</translation>
    </message>
    <message>
        <source>Your app is not up to date.</source>
        <translation>Votre application n&apos;est pas à jour.</translation>
    </message>
    <message>
        <source>The server request timed out.</source>
        <translation>La requête au serveur a expiré.</translation>
    </message>
    <message>
        <source>The server encountered an internal error.</source>
        <translation>Le serveur a rencontré une erreur interne.</translation>
    </message>
    <message>
        <source>The password backup failed.</source>
        <translation>La sauvegarde du mot de passe a échoué.</translation>
    </message>
    <message>
        <source>No master password backup for this contact.</source>
        <translation>Aucune sauvegarde du mot de passe maître pour ce contact.</translation>
    </message>
    <message>
        <source>Cannot decrypt backup data. Please contact our support.</source>
        <translation>Impossible de déchiffrer les données de sauvegarde. Veuillez contacter notre support.</translation>
    </message>
    <message>
        <source>No data backup for this contact.</source>
        <translation>Aucune sauvegarde de données pour ce contact.</translation>
    </message>
    <message>
        <source>Biometric authentication failed: %1</source>
        <translation>L&apos;authentification biométrique a échoué&#xa0;: %1</translation>
    </message>
    <message>
        <source>Biometric authentication is disabled by system policy.</source>
        <translation>L&apos;authentification biométrique est désactivée par la politique du système.</translation>
    </message>
    <message>
        <source>Biometric authentication failed because the user is no longer enrolled.</source>
        <translation>L&apos;authentification biométrique a échoué car aucune donnée biométrique n&apos;est plus enregistrée.</translation>
    </message>
    <message>
        <source>Biometric authentication failed because the device is missing.</source>
        <translation>L&apos;authentification biométrique a échoué car le capteur biométrique est introuvable.</translation>
    </message>
    <message>
        <source>Biometric authentication failed because it is being used on another app.</source>
        <translation>L&apos;authentification biométrique a échoué car elle est utilisée par une autre application.</translation>
    </message>
    <message>
        <source>Biometric authentication is disabled because a security update is required on your system.</source>
        <translation>L&apos;authentification biométrique est désactivée car une mise à jour de sécurité est requise sur votre système.</translation>
    </message>
    <message>
        <source>Biometric authentication failed and has been temporarily disabled by the system.</source>
        <translation>L&apos;authentification biométrique a échoué et a été temporairement désactivée par le système.</translation>
    </message>
    <message>
        <source>Biometric authentication failed.</source>
        <translation>L&apos;authentification biométrique a échoué.</translation>
    </message>
    <message>
        <source>Biometric authentication cancelled.</source>
        <translation>Authentification biométrique annulée.</translation>
    </message>
    <message>
        <source>Successfully decrypted data but it is corrupted.</source>
        <translation>Les données ont été déchiffrées mais elles sont corrompues.</translation>
    </message>
    <message>
        <source>Failed to decrypt data using biometry.</source>
        <translation>Le déchiffrement des données par biométrie a échoué.</translation>
    </message>
    <message>
        <source>Biometry not configured.</source>
        <translation>Biométrie non configurée.</translation>
    </message>
    <message>
        <source>Cannot upsert keychain item with biometrics.</source>
        <translation>Impossible d&apos;enregistrer l&apos;élément du trousseau avec la biométrie.</translation>
    </message>
    <message>
        <source>Cannot get keychain item with biometrics.</source>
        <translation>Impossible de lire l&apos;élément du trousseau avec la biométrie.</translation>
    </message>
    <message>
        <source>Cannot setup biometry if master password is not set.</source>
        <translation>Impossible de configurer la biométrie si le mot de passe maître n&apos;est pas défini.</translation>
    </message>
    <message>
        <source>Connection refused by partner: error %1.</source>
        <translation>Connexion refusée par le partenaire&#xa0;: erreur %1.</translation>
    </message>
    <message>
        <source>Cannot delete the partner account (status: %1).</source>
        <translation>Impossible de supprimer le compte partenaire (statut&#xa0;: %1).</translation>
    </message>
    <message>
        <source>The format of the encrypted data was not the expected one. Please update your application.</source>
        <translation>Le format des données chiffrées n&apos;est pas celui attendu. Veuillez mettre à jour votre application.</translation>
    </message>
    <message>
        <source>An unexcepted error occured: %1</source>
        <translation>Une erreur inattendue est survenue&#xa0;: %1</translation>
    </message>
    <message>
        <source>This is not a standard KeePass XML export file.</source>
        <translation>Ce fichier n&apos;est pas un export XML KeePass standard.</translation>
    </message>
    <message>
        <source>CSV file is empty.</source>
        <translation>Le fichier CSV est vide.</translation>
    </message>
    <message>
        <source>Wrong CSV format: %1</source>
        <translation>Format CSV incorrect&#xa0;: %1</translation>
    </message>
    <message>
        <source>Cannot read file %1: %2</source>
        <translation>Impossible de lire le fichier %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>File %1 does not exist.</source>
        <translation>Le fichier %1 n&apos;existe pas.</translation>
    </message>
    <message>
        <source>Cannot read the data storage folder (type 3). Please contact our support.</source>
        <translation>Impossible de lire le dossier de stockage des données (type 3). Veuillez contacter notre support.</translation>
    </message>
    <message>
        <source>Cannot delete keychain item</source>
        <translation>Impossible de supprimer l&apos;élément du trousseau</translation>
    </message>
    <message>
        <source>Cannot get keychain item.</source>
        <translation>Impossible de lire l&apos;élément du trousseau.</translation>
    </message>
    <message>
        <source>You are the last manager of this shared vault.</source>
        <translation>Vous êtes le dernier propriétaire de ce dossier partagé.</translation>
    </message>
    <message>
        <source>Code expired.</source>
        <translation>Code expiré.</translation>
    </message>
    <message>
        <source>Wrong code.</source>
        <translation>Code erroné.</translation>
    </message>
    <message>
        <source>The password reset request was not found on the server.</source>
        <translation>La demande de réinitialisation du mot de passe est introuvable sur le serveur.</translation>
    </message>
    <message>
        <source>Your admin needs to authorize your password reset request.</source>
        <translation>Votre administrateur doit autoriser votre demande de réinitialisation du mot de passe.</translation>
    </message>
    <message>
        <source>The data is obsolete.</source>
        <translation>Les données sont obsolètes.</translation>
    </message>
    <message>
        <source>This email address is already registered.</source>
        <translation>Cette adresse email est déjà enregistrée.</translation>
    </message>
    <message>
        <source>Too many failed attempts. Please try again in %1s.</source>
        <translation>Trop de tentatives échouées. Veuillez réessayer dans %1&#xa0;s.</translation>
    </message>
    <message>
        <source>Session expired. Please log in again.</source>
        <translation>Session expirée. Veuillez vous reconnecter.</translation>
    </message>
    <message>
        <source>Your private key has been corrupted.</source>
        <translation>Votre clé privée a été corrompue.</translation>
    </message>
    <message>
        <source>Your code has expired.</source>
        <translation>Votre code a expiré.</translation>
    </message>
    <message>
        <source>Wrong validation code.</source>
        <translation>Code de validation erroné.</translation>
    </message>
    <message>
        <source>Waiting for an administrator authorization.</source>
        <translation>En attente de l&apos;autorisation d&apos;un administrateur.</translation>
    </message>
    <message>
        <source>Pending authorization.</source>
        <translation>Autorisation en attente.</translation>
    </message>
    <message>
        <source>Your email address has changed.</source>
        <translation>Votre adresse email a changé.</translation>
    </message>
    <message>
        <source>Your device was deactivated by an administrator.</source>
        <translation>Votre appareil a été désactivé par un administrateur.</translation>
    </message>
    <message>
        <source>This action is not available in compatibility mode. Please update your app on all your devices and migrate your data.</source>
        <translation>Cette action n&apos;est pas disponible en mode compatibilité. Veuillez mettre à jour l&apos;application sur tous vos appareils et migrer vos données.</translation>
    </message>
    <message>
        <source>The migration failed.</source>
        <translation>La migration a échoué.</translation>
    </message>
    <message>
        <source>Your data needs to be migrated. Please open your vault from the app to migrate it.</source>
        <translation>Vos données doivent être migrées. Veuillez ouvrir votre coffre depuis l&apos;application pour les migrer.</translation>
    </message>
    <message>
        <source>Your data is still in the format of the version 4 of the app. This is not supported. Please contact our support.</source>
        <translation>Vos données sont encore au format de la version 4 de l&apos;application. Ce format n&apos;est pas pris en charge. Veuillez contacter notre support.</translation>
    </message>
    <message>
        <source>Your device was revoked.</source>
        <translation>Votre appareil a été révoqué.</translation>
    </message>
    <message>
        <source>You are not authorized to use your PRO vault on this platform.</source>
        <translation>Vous n&apos;êtes pas autorisé à utiliser votre coffre PRO sur cette plateforme.</translation>
    </message>
    <message>
        <source>Unauthorized email address.</source>
        <translation>Adresse email non autorisée.</translation>
    </message>
    <message>
        <source>Trelvane PRO route not found.</source>
        <translation>Route Trelvane PRO introuvable.</translation>
    </message>
    <message>
        <source>This URL is not registered with Trelvane and is therefore not authorized.</source>
        <translation>Cette URL n&apos;est pas enregistrée auprès de Trelvane et n&apos;est donc pas autorisée.</translation>
    </message>
    <message>
        <source>You cannot be a trusted contact for yourself.</source>
        <translation>Vous ne pouvez pas être votre propre contact de confiance.</translation>
    </message>
    <message>
        <source>Some objects sent by %1 could not be decrypted</source>
        <translation>Certains éléments envoyés par %1 n&apos;ont pas pu être déchiffrés.</translation>
    </message>
    <message>
        <source>The shared vault was not found on server.</source>
        <translation>Le dossier partagé est introuvable sur le serveur.</translation>
    </message>
    <message>
        <source>Your access to this shared vault has been revoked.</source>
        <translation>Votre accès à ce dossier partagé a été révoqué.</translation>
    </message>
    <message>
        <source>Contact invitation is still pending.</source>
        <translation>L&apos;invitation du contact est toujours en attente.</translation>
    </message>
    <message>
        <source>The contact has been revoked.</source>
        <translation>Le contact a été révoqué.</translation>
    </message>
    <message>
        <source>This operation is forbidden when offline to avoid inconsistencies.</source>
        <translation>Cette opération est interdite hors ligne pour éviter les incohérences.</translation>
    </message>
    <message>
        <source>Unable to decrypt shared vault %1.</source>
        <translation>Impossible de déchiffrer le dossier partagé %1.</translation>
    </message>
    <message>
        <source>Cannot decrypt data.</source>
        <translation>Impossible de déchiffrer les données.</translation>
    </message>
    <message>
        <source>This vault is locked.</source>
        <translation>Ce coffre est verrouillé.</translation>
    </message>
    <message>
        <source>No data for this vault.</source>
        <translation>Aucune donnée pour ce coffre.</translation>
    </message>
    <message>
        <source>Your data cannot be decrypted, it might be corrupted. Please contact our support.</source>
        <translation>Vos données ne peuvent pas être déchiffrées, elles sont peut-être corrompues. Veuillez contacter notre support.</translation>
    </message>
    <message>
        <source>Wrong master password.</source>
        <translation>Mot de passe maître erroné.</translation>
    </message>
    <message>
        <source>Incomplete synchronisation.</source>
        <translation>Synchronisation incomplète.</translation>
    </message>
    <message>
        <source>Cannot register vault: %1</source>
        <translation>Impossible d&apos;enregistrer le coffre&#xa0;: %1</translation>
    </message>
    <message>
        <source>Cannot move a shared folder to another shared folder</source>
        <translation>Impossible de déplacer un dossier partagé dans un autre dossier partagé</translation>
    </message>
    <message>
        <source>Name &quot;%1&quot; is already used.</source>
        <translation>Le nom &quot;%1&quot; est déjà utilisé.</translation>
    </message>
    <message>
        <source>The password was not set because your data backup could not be updated (maybe an internet connection error).</source>
        <translation>Le mot de passe n&apos;a pas été défini car la sauvegarde de vos données n&apos;a pas pu être mise à jour (peut-être à cause d&apos;une erreur de connexion Internet).</translation>
    </message>
    <message>
        <source>A folder containing a shared folder cannot be shared.</source>
        <translation>Un dossier contenant un dossier partagé ne peut pas être partagé.</translation>
    </message>
    <message>
        <source>Could not save on this device: %1</source>
        <translatorcomment>Unreviewed French: to be read once by a French speaker.</translatorcomment>
        <translation>Impossible d&apos;enregistrer sur cet appareil&#xa0;: %1</translation>
    </message>
    <message>
        <source>This file is too large to be imported: a password export holds at most %1 entries and %2 MB.</source>
        <translatorcomment>Unreviewed French: to be read once by a French speaker.</translatorcomment>
        <translation>Ce fichier est trop volumineux pour être importé&#xa0;: un export de mots de passe compte au plus %1 entrées et %2 Mo.</translation>
    </message>
</context>
<context>
    <name>Validators</name>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>You must add at least one uppercase</source>
        <translation>Vous devez ajouter au moins une majuscule</translation>
    </message>
    <message>
        <source>You must add at least one lowercase</source>
        <translation>Vous devez ajouter au moins une minuscule</translation>
    </message>
    <message>
        <source>You must add at least one number</source>
        <translation>Vous devez ajouter au moins un chiffre</translation>
    </message>
    <message>
        <source>You must add at least one special character</source>
        <translation>Vous devez ajouter au moins un caractère spécial</translation>
    </message>
    <message>
        <source>Your password must contain at least 12 characters</source>
        <translation>Votre mot de passe doit contenir au moins 12 caractères</translation>
    </message>
    <message>
        <source>Unauthorized character(s) in password:</source>
        <translation>Caractère(s) non autorisé(s) dans le mot de passe&#xa0;:</translation>
    </message>
    <message>
        <source>Invalid character(s) in iban</source>
        <translatorcomment>English in both languages.</translatorcomment>
        <translation>Invalid character(s) in iban</translation>
    </message>
    <message>
        <source>IBAN too short</source>
        <translatorcomment>English in both languages.</translatorcomment>
        <translation>IBAN too short</translation>
    </message>
    <message>
        <source>Unsupported country code %1</source>
        <translatorcomment>English in both languages.</translatorcomment>
        <translation>Unsupported country code %1</translation>
    </message>
    <message>
        <source>Invalid length for country code %1</source>
        <translatorcomment>English in both languages.</translatorcomment>
        <translation>Invalid length for country code %1</translation>
    </message>
    <message>
        <source>Invalid IBAN (control key)</source>
        <translatorcomment>English in both languages.</translatorcomment>
        <translation>Invalid IBAN (control key)</translation>
    </message>
    <message>
        <source>Wrong format</source>
        <translation>Format incorrect</translation>
    </message>
</context>
<context>
    <name>VaultSelection</name>
    <message>
        <source>Unlocking PRO vaults is forbidden on rooted / jailbroken devices!</source>
        <translation>Le déverrouillage des coffres PRO est interdit sur les appareils rootés / jailbreakés&#xa0;!</translation>
    </message>
    <message>
        <source>Migration cancelled</source>
        <translation>Migration annulée</translation>
    </message>
    <message>
        <source>Type your master password to continue</source>
        <translation>Saisissez votre mot de passe maître pour continuer</translation>
    </message>
    <message>
        <source>Choose a master password</source>
        <translation>Choisissez un mot de passe maître</translation>
    </message>
</context>
<context>
    <name>trelvane::app::AddFieldButton</name>
    <message>
        <source>Add a field</source>
        <translation>Ajouter un champ</translation>
    </message>
</context>
<context>
    <name>trelvane::app::AppBarScreen</name>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
</context>
<context>
    <name>trelvane::app::AppLinksListener</name>
    <message>
        <source>This link cannot be read.</source>
        <translatorcomment>Unreviewed French: to be read once by a French speaker.</translatorcomment>
        <translation>Impossible de lire ce lien.</translation>
    </message>
</context>
<context>
    <name>trelvane::app::AppStartError</name>
    <message>
        <source>The app could not initialize.</source>
        <translation>L&apos;application n&apos;a pas pu s&apos;initialiser.</translation>
    </message>
    <message>
        <source>Do not uninstall the app because that would remove your data.</source>
        <translation>Ne désinstallez pas l&apos;application, car cela supprimerait vos données.</translation>
    </message>
    <message>
        <source>Write to </source>
        <translation>Écrivez à </translation>
    </message>
</context>
<context>
    <name>trelvane::app::AutolockWithSessionPreferenceWidget</name>
    <message>
        <source>Automatically lock vault when session gets locked</source>
        <translation>Verrouiller automatiquement le coffre quand la session est verrouillée</translation>
    </message>
</context>
<context>
    <name>trelvane::app::BrowserExtensionListScreen</name>
    <message>
        <source>Authorized browsers</source>
        <translation>Navigateurs autorisés</translation>
    </message>
    <message>
        <source>Trelvane can auto-fill forms when you browse the internet.</source>
        <translation>Trelvane peut remplir automatiquement les formulaires lorsque vous naviguez sur internet.</translation>
    </message>
    <message>
        <source>For this to work, you must download the Trelvane extension in your browser, then follow the extension&apos;s instructions to authorize your browser.</source>
        <translation>Pour cela, vous devez installer l&apos;extension Trelvane dans votre navigateur, puis suivre les instructions de l&apos;extension pour autoriser votre navigateur.</translation>
    </message>
    <message>
        <source>Go to the extensions download page</source>
        <translation>Aller à la page de téléchargement des extensions</translation>
    </message>
    <message>
        <source>These are your currently authorized browsers on this device:</source>
        <translation>Voici les navigateurs actuellement autorisés sur cet appareil&#xa0;:</translation>
    </message>
    <message>
        <source>No authorized browsers yet.</source>
        <translation>Aucun navigateur autorisé pour le moment.</translation>
    </message>
    <message>
        <source>Revoke this browser</source>
        <translation>Révoquer ce navigateur</translation>
    </message>
    <message>
        <source>Trelvane uses port %1 to communicate with browser extensions</source>
        <translation>Trelvane utilise le port %1 pour communiquer avec les extensions de navigateur</translation>
    </message>
    <message>
        <source>Added %1 with vault &quot;%2&quot;</source>
        <translation>Ajouté %1 avec le coffre &quot;%2&quot;</translation>
    </message>
    <message>
        <source>This browser will no longer be allowed to access your vaults.</source>
        <translation>Ce navigateur ne pourra plus accéder à vos coffres.</translation>
    </message>
    <message>
        <source>Revoke this browser?</source>
        <translation>Révoquer ce navigateur&#xa0;?</translation>
    </message>
    <message>
        <source>Browser revocation error: </source>
        <translation>Erreur de révocation du navigateur&#xa0;: </translation>
    </message>
    <message>
        <source>Browser revoked</source>
        <translation>Navigateur révoqué</translation>
    </message>
</context>
<context>
    <name>trelvane::app::BrowserSetupScreen</name>
    <message>
        <source>Browser setup</source>
        <translation>Configuration du navigateur</translation>
    </message>
    <message>
        <source>Type the following code in your browser extension to authorize it.</source>
        <translation>Saisissez le code suivant dans l&apos;extension de votre navigateur pour l&apos;autoriser.</translation>
    </message>
    <message>
        <source>For safety reason, this code cannot be copied to the clipboard. You have to type it by hand.</source>
        <translation>Par sécurité, ce code ne peut pas être copié dans le presse-papiers. Vous devez le saisir à la main.</translation>
    </message>
    <message>
        <source>Waiting for browser extension...</source>
        <translation>En attente de l&apos;extension du navigateur...</translation>
    </message>
    <message>
        <source>Browser successfully authorized</source>
        <translation>Navigateur autorisé avec succès</translation>
    </message>
    <message>
        <source>Stay on page</source>
        <translation>Rester sur la page</translation>
    </message>
    <message>
        <source>If you leave this page, the browser setup will be cancelled.</source>
        <translation>Si vous quittez cette page, la configuration du navigateur sera annulée.</translation>
    </message>
    <message>
        <source>Leave page</source>
        <translation>Quitter la page</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ChooseVaultToUnlock</name>
    <message>
        <source>Choose the vault that you want to use.</source>
        <translation>Choisissez le coffre que vous voulez utiliser.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Unlocking PRO vaults is forbidden on rooted / jailbroken devices!</source>
        <translation>Le déverrouillage des coffres PRO est interdit sur les appareils rootés / jailbreakés&#xa0;!</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ClipboardButton</name>
    <message>
        <source>Copy </source>
        <translation>Copier le </translation>
    </message>
</context>
<context>
    <name>trelvane::app::ClipboardCopy</name>
    <message>
        <source> copied to clipboard</source>
        <translation> copié dans le presse-papier</translation>
    </message>
    <message>
        <source>Could not copy content to clipboard.</source>
        <translation>La copie dans le presse-papier a échoué.</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ConnectNewDeviceScreen</name>
    <message>
        <source>Connect a new device</source>
        <translation>Connecter un nouvel appareil</translation>
    </message>
    <message>
        <source>Generate a device synchronization code</source>
        <translation>Générer un code de synchronisation</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>To allow a new device to import your vault, you must generate a synchronization code by clicking the button below.</source>
        <translation>Pour permettre à un nouvel appareil d&apos;importer votre coffre-fort, vous devez générer un code de synchronisation en cliquant sur le bouton ci-dessous.</translation>
    </message>
    <message>
        <source>Copy or scan this code on your new device from the &quot;Add a vault &gt; Personal &gt; Synchronize&quot; page</source>
        <translation>Copiez ou scannez ce code sur votre nouvel appareil à partir de la page &quot;Ajouter un coffre &gt; Personnel &gt; Synchroniser&quot;</translation>
    </message>
    <message>
        <source>QR code</source>
        <translation>QR code</translation>
    </message>
    <message>
        <source>Cannot check pairing status : %1</source>
        <translation>Impossible de vérifier l&apos;état de l&apos;appairage : %1</translation>
    </message>
    <message>
        <source>Stay</source>
        <translation>Rester</translation>
    </message>
    <message>
        <source>If you quit now, the pairing procedure will be cancelled.</source>
        <translation>Si vous quittez maintenant, la procédure d&apos;appairage sera annulée.</translation>
    </message>
    <message>
        <source>Cancel pairing and quit</source>
        <translation>Annuler l&apos;appairage et quitter</translation>
    </message>
    <message>
        <source>The procedure is not complete</source>
        <translation>La procédure n&apos;est pas terminée</translation>
    </message>
    <message>
        <source>Cannot cancel pairing procedure : %1</source>
        <translation>Impossible d&apos;annuler la procédure d&apos;appairage : %1</translation>
    </message>
    <message>
        <source>Pairing procedure cancelled</source>
        <translation>Appairage annulé</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ConnectorAccountTile</name>
    <message>
        <source>Cannot connect: </source>
        <translation>Erreur de connexion&#xa0;: </translation>
    </message>
    <message>
        <source>Url</source>
        <translation>Url</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connexion</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ContactBackupToRestoreScreen</name>
    <message>
        <source>Send backup to restore</source>
        <translation>Envoyer la sauvegarde à restaurer</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ContactListView</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>CAREFUL: Before proceeding, make sure that the person who asks you to activate this procedure is indeed %1. Do not trust a simple written message. You must see %1 or talk to him or her on the phone to verify his identity. Without that, you could reveal %1&apos;s data to an usurper.</source>
        <translation>ATTENTION : Avant de procéder, assurez-vous que la personne qui vous demande d&apos;activer cette procédure est bien %1. Ne vous fiez pas à un simple message écrit. Vous devez voir %1 ou lui parler au téléphone pour vérifier son identité. Sans ça, vous risqueriez de dévoiler les données de %1 à un usurpateur.</translation>
    </message>
    <message>
        <source>THIS IS %1, PROCEED</source>
        <translation>C&apos;EST %1, CONTINUER</translation>
    </message>
    <message>
        <source>With great power comes great responsibility</source>
        <translation>Un grand pouvoir implique une grande responsabilité</translation>
    </message>
    <message>
        <source>What version of the app is your contact using?</source>
        <translation>Quelle version de l&apos;application votre contact utilise-t-il&#xa0;?</translation>
    </message>
    <message>
        <source>7.0 to 7.3</source>
        <translation>7.0 à 7.3</translation>
    </message>
    <message>
        <source>7.4 or higher</source>
        <translation>7.4 ou plus</translation>
    </message>
    <message>
        <source>Reinvite</source>
        <translation>Réinviter</translation>
    </message>
    <message>
        <source>My data</source>
        <translation>Mes données</translation>
    </message>
    <message>
        <source>Revoke data backup</source>
        <translation>Révoquer la sauvegarde des données</translation>
    </message>
    <message>
        <source>Entrust data backup</source>
        <translation>Confier la sauvegarde des données</translation>
    </message>
    <message>
        <source>Revoke master password backup</source>
        <translation>Révoquer la sauvegarde du mot de passe maître</translation>
    </message>
    <message>
        <source>Send a backup of my master password</source>
        <translation>Confier une sauvegarde de mon mot de passe maître</translation>
    </message>
    <message>
        <source>My contact&apos;s data</source>
        <translation>Données de mon contact</translation>
    </message>
    <message>
        <source>Generate a data recovery code</source>
        <translation>Générer un code de récupération des données</translation>
    </message>
    <message>
        <source>Generate a master password recovery code</source>
        <translation>Générer un code de récupération du mot de passe principal</translation>
    </message>
    <message>
        <source>Other actions</source>
        <translation>Autres actions</translation>
    </message>
    <message>
        <source>Edit name</source>
        <translation>Modifier le nom</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>My data backup</source>
        <translation>Sauvegarde de mon coffre-fort</translation>
    </message>
    <message>
        <source>My master password backup</source>
        <translation>Sauvegarde de mon mot de passe maître</translation>
    </message>
    <message>
        <source>Their data backup</source>
        <translation>Sauvegarde de son coffre-fort</translation>
    </message>
    <message>
        <source>Their master password backup</source>
        <translation>Sauvegarde de son mot de passe maître</translation>
    </message>
    <message>
        <source>Proceed</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>You are about to give %1 an access to an encrypted copy of your data. If you have a master password, %1 will not be able to read it. Do you want to proceed?</source>
        <translation>Vous êtes sur le point de donner à %1 un accès à une copie chiffrée de vos données. Si vous avez un mot de passe principal, %1 ne pourra pas les lire. Voulez-vous continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Encrypted copy of your data sent to </source>
        <translation>Copie chiffrée de vos données envoyée à </translation>
    </message>
    <message>
        <source>%1 will no longer be able to help you recover your data in case you lose all your devices. Do you want to proceed?</source>
        <translation>%1 ne pourra plus vous aider à récupérer vos données si vous perdez l&apos;accès à tous vos appareils. Voulez-vous continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Data backup with %1 revoked.</source>
        <translation>La sauvegarde des données auprès de %1 a été révoquée.</translation>
    </message>
    <message>
        <source>%1 will no longer be able to help you reset your master password. Do you want to proceed?</source>
        <translation>%1 ne pourra plus vous aider à réinitialiser votre mot de passe maître. Voulez-vous continuer&#xa0;?</translation>
    </message>
    <message>
        <source>&apos;Master password backup with %1 revoked.</source>
        <translation>La sauvegarde du mot de passe maître auprès de %1 a été révoquée.</translation>
    </message>
    <message>
        <source>Forgotten password procedure activated</source>
        <translation>Procédure de mot de passe oublié activée</translation>
    </message>
    <message>
        <source>New contact name</source>
        <translation>Nom du nouveau contact</translation>
    </message>
    <message>
        <source>Contact updated</source>
        <translation>Contact mis à jour</translation>
    </message>
    <message>
        <source>This will remove the accounts and backups %1 shares with you and %1 will no longer have access to the accounts you share with him or her.
This DOES NOT delete any shared vault that you could have with this contact.</source>
        <translation>Cela supprimera les comptes et les sauvegardes que %1 partage avec vous et %1 n&apos;aura plus accès aux comptes que vous partagez avec lui ou elle.
Cela NE supprime PAS les dossiers partagés que vous pourriez avoir avec ce contact.</translation>
    </message>
    <message>
        <source>Delete this trusted contact ?</source>
        <translation>Supprimer ce contact de confiance ?</translation>
    </message>
    <message>
        <source>Contact deleted</source>
        <translation>Contact supprimé</translation>
    </message>
    <message>
        <source>Invitation pending</source>
        <translation>Invitation en attente</translation>
    </message>
    <message>
        <source>This page displays your trusted contacts.

You can share secrets with them securely, and you can nominate them to help you recover your data if you&apos;ve lost all your devices, or to help you recover your master password if you&apos;ve forgotten it.

Please note that if you lose all your devices and also have forgotten your master password, your data will no longer be decryptable.</source>
        <translation>Cette page affiche vos contacts de confiance.

Vous pouvez partager des secrets avec eux de façon sécurisée, et vous pouvez les désigner pour vous aider à récupérer vos données si vous avez perdu tous vos appareils ou pour vous aider à récupérer votre mot de passe maître si vous l&apos;avez oublié.

Attention, si vous perdez tous vos appareils et que vous avez également oublié votre mot de passe maître, vos données ne seront plus déchiffrables.</translation>
    </message>
    <message>
        <source>DANGER! You have not set up a backup of your vault with a trusted contact. If you lose all your devices, your data will be lost.</source>
        <translation>DANGER&#xa0;! Vous n&apos;avez pas configuré de sauvegarde de votre coffre-fort auprès d&apos;un contact de confiance. Si vous perdez tous vos appareils, vos données seront perdues.</translation>
    </message>
    <message>
        <source>DANGER! You have not set up a backup of your master password with a trusted contact. You will not be able to use the forgotten password procedure. Go to &quot;menu&quot; &gt; &quot;Vault&apos;s password &amp; biometry&quot; to active the backup.</source>
        <translation>DANGER&#xa0;! Vous n&apos;avez pas configuré de sauvegarde de votre mot de passe maître auprès d&apos;un contact de confiance. Vous ne pourrez pas utiliser la procédure de mot de passe oublié. Rendez-vous dans &quot;menu&quot; &gt; &quot;Mot de passe de votre coffre &amp; biométrie&quot; pour activer la sauvegarde.</translation>
    </message>
    <message>
        <source>No trusted contacts.</source>
        <translation>Aucun contact de confiance.</translation>
    </message>
    <message>
        <source>Trusted contacts</source>
        <translation>Contacts de confiance</translation>
    </message>
    <message>
        <source>Contact actions</source>
        <translation>Actions sur le contact</translation>
    </message>
    <message>
        <source>Scan an invitation code</source>
        <translation>Scanner un code d&apos;invitation</translation>
    </message>
    <message>
        <source>Generate an invitation</source>
        <translation>Générer une invitation</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Add a trusted contact</source>
        <translation>Ajouter un contact de confiance</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ContactMasterPasswordToRestoreScreen</name>
    <message>
        <source>Send master password backup to restore</source>
        <translation>Envoyer la sauvegarde du mot de passe principal à restaurer</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ContainerScreen</name>
    <message>
        <source>Failed to setup socket server. Browser extension communication will not work.</source>
        <translation>Impossible de démarrer le serveur local. La communication avec les extensions de navigateur ne fonctionnera pas.</translation>
    </message>
    <message>
        <source>Screen capture deactivated.</source>
        <translation>Capture d&apos;écran désactivée.</translation>
    </message>
    <message>
        <source>Screen capture temporarily allowed.</source>
        <translation>Capture d&apos;écran temporairement autorisée.</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CreateConnectorAccountScreen</name>
    <message>
        <source>Create new account for</source>
        <translation>Créer un nouveau compte pour</translation>
    </message>
    <message>
        <source>Receive the newsletter</source>
        <translation>Recevoir la newsletter</translation>
    </message>
    <message>
        <source>Send data and create account</source>
        <translation>Envoyer les données et créer un compte</translation>
    </message>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Account creation error: </source>
        <translation>Erreur de création du compte&#xa0;: </translation>
    </message>
    <message>
        <source>Cannot connect: </source>
        <translation>Erreur de connexion&#xa0;: </translation>
    </message>
    <message>
        <source>Account created</source>
        <translation>Compte créé</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CreatePasswordScreen</name>
    <message>
        <source>Choose a master password</source>
        <translation>Choisissez un mot de passe maître</translation>
    </message>
    <message>
        <source>Your vault&apos;s password</source>
        <translation>Le mot de passe de votre coffre</translation>
    </message>
    <message>
        <source>Repeat password</source>
        <translation>Répétez le mot de passe</translation>
    </message>
    <message>
        <source>You could take inspiration from this passphrase:</source>
        <translation>Vous pouvez vous inspirer de cette phrase de passe&#xa0;:</translation>
    </message>
    <message>
        <source>Regenerate</source>
        <translation>Régénérer</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Password should contain at least 12 characters, 1 lowercase, 1 uppercase, 1 digit and 1 special character.</source>
        <translation>Le mot de passe doit contenir au moins 12 caractères, 1 minuscule, 1 majuscule, 1 chiffre et 1 caractère spécial.</translation>
    </message>
    <message>
        <source>The entered passwords are different</source>
        <translation>Les mots de passe saisis sont différents</translation>
    </message>
    <message>
        <source>I will not forget this password</source>
        <translation>Je n&apos;oublierai pas ce mot de passe</translation>
    </message>
    <message>
        <source>The password could not be set</source>
        <translation>Le mot de passe n&apos;a pas pu être défini</translation>
    </message>
    <message>
        <source>Password saved</source>
        <translation>Mot de passe enregistré</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CreatePersoVaultScreen</name>
    <message>
        <source>New to Trelvane</source>
        <translation>Nouveau sur Trelvane</translation>
    </message>
    <message>
        <source>Create a new virgin vault</source>
        <translation>Créer un nouveau coffre-fort vierge</translation>
    </message>
    <message>
        <source>Already Trelvaner</source>
        <translation>Déjà utilisateur de Trelvane</translation>
    </message>
    <message>
        <source>Synchronize my existing vault from another device</source>
        <translation>Synchroniser mon coffre-fort existant depuis un autre appareil</translation>
    </message>
    <message>
        <source>Recover my vault that was backed up at one of my trusted contacts</source>
        <translation>Récupérer mon coffre-fort sauvegardé auprès de l&apos;un de mes contacts de confiance</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CreateRedEvoraScreen</name>
    <message>
        <source>Verifying </source>
        <translation>Vérification de l&apos;organisation </translation>
    </message>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Invalid url</source>
        <translation>Url invalide</translation>
    </message>
    <message>
        <source>Scan or type your PRO setup URL:</source>
        <translation>Scannez ou saisissez votre URL de configuration PRO&#xa0;:</translation>
    </message>
    <message>
        <source>PRO setup URL</source>
        <translation>URL de configuration PRO</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CreateVaultScaffold</name>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CreateVaultScreen</name>
    <message>
        <source>Vault setup</source>
        <translation>Configuration du coffre</translation>
    </message>
    <message>
        <source>PERSONAL vault</source>
        <translation>Coffre-fort PERSONNEL</translation>
    </message>
    <message>
        <source>Free of charge and with no registration required, the PERSONAL vault stores your data on your devices.</source>
        <translation>Gratuit et sans inscription, le coffre-fort PERSONNEL stocke vos données sur vos appareils.</translation>
    </message>
    <message>
        <source>You can synchronise your vault on all your devices thanks to an end-to-end encrypted cloud system that is totally inviolable and completely confidential. By design, not even Trelvane employees can decrypt it.</source>
        <translation>Vous pouvez synchroniser votre coffre-fort sur tous vos appareils grâce à un système cloud chiffré de bout en bout, totalement inviolable et parfaitement confidentiel. Par conception, même les employés de Trelvane ne peuvent pas le déchiffrer.</translation>
    </message>
    <message>
        <source>PRO vault</source>
        <translation>Coffre-fort PRO</translation>
    </message>
    <message>
        <source>Administered and monitored by your employer, this vault is intended for corporate use. Your data remains private and extremely secure, but your employer can see statistics on your usage to better support you.</source>
        <translation>Administré et supervisé par votre employeur, ce coffre-fort est destiné à un usage professionnel. Vos données restent privées et extrêmement sécurisées, mais votre employeur peut consulter des statistiques sur votre utilisation pour mieux vous accompagner.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Adding PRO vaults is forbidden on rooted / jailbroken devices!</source>
        <translation>L&apos;ajout de coffres-forts PRO est interdit sur les appareils rootés / jailbreakés&#xa0;!</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CreateVirginVaultScreen</name>
    <message>
        <source>Name of your vault</source>
        <translation>Nom de votre coffre-fort</translation>
    </message>
    <message>
        <source>Eg. Camille</source>
        <translation>Ex.&#xa0;: Camille</translation>
    </message>
    <message>
        <source>I agree to the </source>
        <translation>J&apos;accepte les </translation>
    </message>
    <message>
        <source>terms and conditions of use</source>
        <translation>conditions générales d&apos;utilisation</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Terminer</translation>
    </message>
    <message>
        <source>Vault </source>
        <translation>Coffre-fort </translation>
    </message>
    <message>
        <source> created</source>
        <translation> créé</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CredentialAccessesButton</name>
    <message>
        <source>Manage access</source>
        <translation>Gérer les accès</translation>
    </message>
    <message>
        <source>See accesses</source>
        <translation>Voir les accès</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CredentialActionMenu</name>
    <message>
        <source>Actions</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Modifier</translation>
    </message>
    <message>
        <source>Move to folder</source>
        <translation>Déplacer dans un dossier</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Sélectionner</translation>
    </message>
    <message>
        <source>Unselect</source>
        <translation>Déselectionner</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Partager</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>You do not have write access to this shared vault</source>
        <translation>Vous n&apos;avez pas les droits d&apos;écriture sur ce dossier partagé</translation>
    </message>
    <message>
        <source>You cannot move elements out of this this shared vault</source>
        <translation>Vous ne pouvez pas déplacer d&apos;éléments en dehors de ce dossier partagé</translation>
    </message>
    <message>
        <source>Secure code moved</source>
        <translation>Code déplacé</translation>
    </message>
    <message>
        <source>Account moved</source>
        <translation>Compte déplacé</translation>
    </message>
    <message>
        <source>Cannot move code</source>
        <translation>Impossible de déplacer le code</translation>
    </message>
    <message>
        <source>Cannot move account</source>
        <translation>Impossible de déplacer le compte</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>Caution! Your shared elements will go back to the root folder if you open your vault on another device that is not on version 7.1.0 or later yet.</source>
        <translation>Attention! Vos éléments partagés seront remis dans le dossier racine si vous ouvrez votre coffre-fort depuis un autre appareil qui n&apos;est pas en version 7.1.0 ou ultérieure.</translation>
    </message>
    <message>
        <source>Caution! This action WILL PREVENT you from OPENING your vault on your other devices that are not on version 7.1.0 or later yet.</source>
        <translation>Attention&#xa0;! Cette action vous EMPÊCHERA D&apos;OUVRIR votre coffre-fort sur un autre appareil qui n&apos;est pas encore en version 7.1.0 ou ultérieure.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>Continuer quand même</translation>
    </message>
    <message>
        <source>Deletion forbidden</source>
        <translation>Suppression interdite</translation>
    </message>
    <message>
        <source>You cannot delete an internet account with a TOTP key. You must manually remove the TOTP key before.</source>
        <translation>Vous ne pouvez pas supprimer un compte internet avec une clé TOTP. Vous devez auparavant supprimer manuellement la clé TOTP.</translation>
    </message>
    <message>
        <source>Are you sure you want to share this credential?</source>
        <translation>Êtes-vous sûr de vouloir partager cet identifiant&#xa0;?</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>You must add a trusted contact first</source>
        <translation>Vous devez d&apos;abord ajouter un contact de confiance</translation>
    </message>
    <message>
        <source>Your name to display for this shared credential</source>
        <translation>Votre nom à afficher pour cet élément partagé</translation>
    </message>
    <message>
        <source>Credential successfully shared</source>
        <translation>Credential successfully shared</translation>
    </message>
    <message>
        <source>Cannot share credential</source>
        <translation>Cannot share credential</translation>
    </message>
    <message>
        <source>Delete this item?</source>
        <translation>Supprimer cet élément&#xa0;?</translation>
    </message>
    <message>
        <source>Credential deleted</source>
        <translation>Identifiant supprimé</translation>
    </message>
    <message>
        <source>Cannot delete this credential</source>
        <translation>Impossible de supprimer cet identifiant</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CredentialFilters</name>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Hide credentials located in root folder</source>
        <translation>Cacher les éléments du dossier racine</translation>
    </message>
    <message>
        <source>Show only shared elements</source>
        <translation>Afficher uniquement les éléments partagés</translation>
    </message>
    <message>
        <source>Credential type</source>
        <translation>Type de mot de passe</translation>
    </message>
    <message>
        <source>All credentials</source>
        <translation>Tous les mots de passe</translation>
    </message>
    <message>
        <source>Internet accounts</source>
        <translation>Comptes internet</translation>
    </message>
    <message>
        <source>Secure codes</source>
        <translation>Codes de sécurité</translation>
    </message>
    <message>
        <source>Password strength</source>
        <translation>Force du mot de passe</translation>
    </message>
    <message>
        <source>Strong passwords (%1)</source>
        <translation>Mot de passe fort (%1)</translation>
    </message>
    <message>
        <source>Weak passwords (%1)</source>
        <translation>Mot de passe faible (%1)</translation>
    </message>
    <message>
        <source>Very weak passwords (%1)</source>
        <translation>Mot de passe très faible (%1)</translation>
    </message>
    <message>
        <source>Filter credential list</source>
        <translation>Filtrer la liste des mots de passe</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CredentialSelectionAppBar</name>
    <message>
        <source>Exit selection mode</source>
        <translation>Quitter le mode sélection</translation>
    </message>
    <message>
        <source>Unselect all</source>
        <translation>Tout déselectionner</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Tout sélectionner</translation>
    </message>
    <message>
        <source>Move to folder</source>
        <translation>Déplacer dans un dossier</translation>
    </message>
    <message>
        <source>Delete selected items</source>
        <translation>Supprimer les éléments sélectionnés</translation>
    </message>
    <message>
        <source>%1 selected</source>
        <translation>%1 sélectionné(s)</translation>
    </message>
    <message>
        <source>You do not have write access to this shared vault</source>
        <translation>Vous n&apos;avez pas les droits d&apos;écriture sur ce dossier partagé</translation>
    </message>
    <message>
        <source>Cannot move selected item(s)</source>
        <translation>Impossible de déplacer le(s) élément(s) sélectionné(s)</translation>
    </message>
    <message>
        <source>Items moved</source>
        <translation>Éléments déplacés</translation>
    </message>
    <message>
        <source>Delete this item?</source>
        <translation>Supprimer cet élément&#xa0;?</translation>
    </message>
    <message>
        <source>Delete these %1 items?</source>
        <translation>Supprimer ces %1 éléments&#xa0;?</translation>
    </message>
    <message>
        <source>Cannot delete selected item(s)</source>
        <translation>Impossible de supprimer le(s) élément(s) sélectionné(s)</translation>
    </message>
    <message>
        <source>Items deleted</source>
        <translation>Éléments supprimés</translation>
    </message>
    <message>
        <source>Cannot delete credential %1:
%2</source>
        <translation>Impossible de supprimer l&apos;élément %1 :
%2</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CredentialTile</name>
    <message>
        <source>Shared</source>
        <translation>Partagé</translation>
    </message>
    <message>
        <source>This screen is not available yet.</source>
        <translation>Cet écran n&apos;est pas encore disponible.</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CredentialsView</name>
    <message>
        <source>Root folder</source>
        <translation>Dossier racine</translation>
    </message>
    <message>
        <source>No element matches your search</source>
        <translation>Aucun élément ne correspond à votre recherche</translation>
    </message>
    <message>
        <source>Filter credential list</source>
        <translation>Filtrer la liste des mots de passe</translation>
    </message>
    <message>
        <source>Add an account</source>
        <translation>Ajouter un compte</translation>
    </message>
    <message>
        <source>Add a secure code</source>
        <translation>Ajouter un code sécurisé</translation>
    </message>
    <message>
        <source>Add a folder</source>
        <translation>Ajouter un dossier</translation>
    </message>
    <message>
        <source>Create a shared folder</source>
        <translation>Ajouter un dossier partagé</translation>
    </message>
    <message>
        <source>Import a list of credentials (.csv, .xml)</source>
        <translation>Importer une liste d&apos;identifiants (.csv, .xml)</translation>
    </message>
    <message>
        <source>Save your credentials for each website: internet address of the website as well as the corresponding identifier and password ; easily access them as many times as you need without ever getting it wrong again.</source>
        <translation>Enregistrez vos informations d&apos;identification pour chaque site Web : adresse Internet du site Web ainsi que l&apos;identifiant et le mot de passe correspondants ; accédez-y facilement autant de fois que nécessaire sans jamais vous tromper.</translation>
    </message>
    <message>
        <source>Add your first element</source>
        <translation>Ajouter votre premier élément</translation>
    </message>
    <message>
        <source>Expand all</source>
        <translatorcomment>This tooltip exists in English only, in both languages.</translatorcomment>
        <translation>Expand all</translation>
    </message>
    <message>
        <source>Collapse all</source>
        <translatorcomment>This tooltip exists in English only, in both languages.</translatorcomment>
        <translation>Collapse all</translation>
    </message>
    <message>
        <source>Folder created</source>
        <translation>Dossier créé</translation>
    </message>
    <message>
        <source>Cannot create folder</source>
        <translation>Impossible de créer ce dossier</translation>
    </message>
    <message>
        <source>Shared folder name</source>
        <translation>Nom du dossier partagé</translation>
    </message>
    <message>
        <source>Shared vault created</source>
        <translation>Dossier partagé créé</translation>
    </message>
    <message>
        <source>You must add a trusted contact first</source>
        <translation>Vous devez d&apos;abord ajouter un contact de confiance</translation>
    </message>
    <message>
        <source>Your name to display in the shared folder</source>
        <translation>Votre nom pour ce dossier partagé</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CreditCardCreationScreen</name>
    <message>
        <source>New credit card</source>
        <translation>Nouvelle carte de crédit</translation>
    </message>
    <message>
        <source>Credit card saved</source>
        <translation>Carte de crédit enregistrée</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CreditCardEditionScreen</name>
    <message>
        <source>Credit card edition</source>
        <translation>Modification de carte</translation>
    </message>
    <message>
        <source>This credit card no longer exists.</source>
        <translation>Cette carte de crédit n&apos;existe plus.</translation>
    </message>
    <message>
        <source>Credit card saved</source>
        <translation>Carte de crédit enregistrée</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CreditCardForm</name>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Invalid format</source>
        <translation>Format incorrect</translation>
    </message>
    <message>
        <source>Card number should contain between 12 and 19 digits.</source>
        <translation>Le numéro de carte doit comporter entre 12 et 19 chiffres.</translation>
    </message>
    <message>
        <source>My Visa card</source>
        <translation>Ma carte Visa</translation>
    </message>
    <message>
        <source>Card title</source>
        <translation>Titre de la carte</translation>
    </message>
    <message>
        <source>1234 5678 9123 4567</source>
        <translation>1234 5678 9123 4567</translation>
    </message>
    <message>
        <source>Card number</source>
        <translation>Numéro de carte</translation>
    </message>
    <message>
        <source>MR SMITH JOHN</source>
        <translation>M. DUPONT JEAN</translation>
    </message>
    <message>
        <source>Name on card</source>
        <translation>Nom sur la carte</translation>
    </message>
    <message>
        <source>MM/YY</source>
        <translation>MM/YY</translation>
    </message>
    <message>
        <source>Expiry date (MM/YY)</source>
        <translation>Date d&apos;expiration (MM/YY)</translation>
    </message>
    <message>
        <source>123</source>
        <translation>123</translation>
    </message>
    <message>
        <source>CVV</source>
        <translation>CVV</translation>
    </message>
    <message>
        <source>Postal code (optional)</source>
        <translation>Code postal (optionnel)</translation>
    </message>
</context>
<context>
    <name>trelvane::app::CreditCardTileContent</name>
    <message>
        <source>Card number</source>
        <translation>Numéro de carte</translation>
    </message>
    <message>
        <source>Expiry date (MM/YY)</source>
        <translation>Date d&apos;expiration (MM/YY)</translation>
    </message>
    <message>
        <source>CVV</source>
        <translation>CVV</translation>
    </message>
</context>
<context>
    <name>trelvane::app::DesktopBehaviorWrapper</name>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
</context>
<context>
    <name>trelvane::app::DeviceUuidTile</name>
    <message>
        <source>Device identifier</source>
        <translation>Identifiant de l&apos;appareil</translation>
    </message>
</context>
<context>
    <name>trelvane::app::EditConnectorAccountScreen</name>
    <message>
        <source>Account edition</source>
        <translation>Modification du compte</translation>
    </message>
    <message>
        <source>Account title</source>
        <translation>Titre du compte</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Invalid format</source>
        <translation>Format incorrect</translation>
    </message>
    <message>
        <source>Data update error: </source>
        <translation>Erreur de mise-à-jour des données&#xa0;: </translation>
    </message>
    <message>
        <source>Account edited</source>
        <translation>Compte modifié</translation>
    </message>
</context>
<context>
    <name>trelvane::app::EmailConfirmationScreen</name>
    <message>
        <source>Email verification</source>
        <translation>Vérification de l&apos;adresse email</translation>
    </message>
    <message>
        <source>Verification code</source>
        <translation>Code de vérification</translation>
    </message>
    <message>
        <source>xxxxxxxx</source>
        <translation>xxxxxxxx</translation>
    </message>
    <message>
        <source>Validate</source>
        <translation>Valider</translation>
    </message>
    <message>
        <source>Send me another email</source>
        <translation>M&apos;envoyer un autre email</translation>
    </message>
    <message>
        <source>Type here the code you received by email at </source>
        <translation>Saisissez ici le code reçu par email à l&apos;adresse </translation>
    </message>
    <message>
        <source>Email sent</source>
        <translation>Email envoyé</translation>
    </message>
</context>
<context>
    <name>trelvane::app::EmergencyMessageBanner</name>
    <message>
        <source>Urgent message</source>
        <translation>Message urgent</translation>
    </message>
    <message>
        <source>Click here for more information.</source>
        <translation>Cliquez ici pour plus d&apos;informations.</translation>
    </message>
    <message>
        <source>The Trelvane team is currently working on the resolution of an incident.</source>
        <translation>L&apos;équipe Trelvane travaille actuellement à la résolution d&apos;un incident.</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ExportPasswordFromAnotherManagerDialog</name>
    <message>
        <source>How to export my passwords?</source>
        <translation>Comment exporter mes mots de passe&#xa0;?</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>Lien</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>trelvane::app::FolderMenu</name>
    <message>
        <source>Actions</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>Root folder</source>
        <translation>Dossier racine</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Renommer</translation>
    </message>
    <message>
        <source>Move to folder</source>
        <translation>Déplacer dans un dossier</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Partager</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Folder name</source>
        <translation>Nom du dossier</translation>
    </message>
    <message>
        <source>Folder edited</source>
        <translation>Dossier modifié</translation>
    </message>
    <message>
        <source>Cannot rename this folder</source>
        <translation>Impossible de renommer ce dossier</translation>
    </message>
    <message>
        <source>You do not have write access to this shared vault</source>
        <translation>Vous n&apos;avez pas les droits d&apos;écriture sur ce dossier partagé</translation>
    </message>
    <message>
        <source>You cannot move elements out of this this shared vault</source>
        <translation>Vous ne pouvez pas déplacer d&apos;éléments en dehors de ce dossier partagé</translation>
    </message>
    <message>
        <source>Folder moved</source>
        <translation>Dossier déplacé</translation>
    </message>
    <message>
        <source>Cannot move this folder</source>
        <translation>Impossible de déplacer ce dossier</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Share folder &quot;%1&quot;?</source>
        <extracomment>%1 is the folder&apos;s name.</extracomment>
        <translation>Partager le dossier &quot;%1&quot; ?</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Your name to display in the shared folder</source>
        <translation>Votre nom pour ce dossier partagé</translation>
    </message>
    <message>
        <source>Folder is now shareable</source>
        <translation>Le dossier est maintenant partageable</translation>
    </message>
    <message>
        <source>Deletion forbidden</source>
        <translation>Suppression interdite</translation>
    </message>
    <message>
        <source>This folder contains an internet account with a TOTP key, which you cannot delete. You must manually remove the TOTP key before.</source>
        <translation>Ce dossier contient un compte internet avec une clé TOTP, que vous ne pouvez pas supprimer. Vous devez auparavant supprimer manuellement la clé TOTP.</translation>
    </message>
    <message>
        <source>Delete this folder?</source>
        <translation>Supprimer ce dossier&#xa0;?</translation>
    </message>
    <message>
        <source>All the associated data will be deleted forever</source>
        <translation>Toutes les données associées seront définitivement supprimées</translation>
    </message>
    <message>
        <source>Folder and associated data deleted</source>
        <translation>Dossier et données associées supprimés</translation>
    </message>
    <message>
        <source>Cannot delete this folder</source>
        <translation>Impossible de supprimer ce dossier</translation>
    </message>
</context>
<context>
    <name>trelvane::app::FolderPickerFormField</name>
    <message>
        <source>Create in folder</source>
        <translation>Ajouter au dossier</translation>
    </message>
</context>
<context>
    <name>trelvane::app::FolderPickerView</name>
    <message>
        <source>Root folder</source>
        <translation>Dossier racine</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Pick a folder</source>
        <translation>Choisissez un dossier</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Pick folder &quot;%1&quot;?</source>
        <translation>Choisir le dossier &quot;%1&quot; ?</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Folder name</source>
        <translation>Nom du dossier</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
</context>
<context>
    <name>trelvane::app::Footer</name>
    <message>
        <source>Search in my list</source>
        <translation>Rechercher dans ma liste</translation>
    </message>
    <message>
        <source>Clear filters</source>
        <translation>Effacer les filtres</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Ajouter</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ForceAppUpdateDialog</name>
    <message>
        <source>Please update Trelvane</source>
        <translation>Veuillez mettre à jour Trelvane</translation>
    </message>
    <message>
        <source>A new version of Trelvane is available</source>
        <translation>Une nouvelle version de Trelvane est disponible</translation>
    </message>
    <message>
        <source>This is mandatory for security and app quality reasons.</source>
        <translation>Cette mise à jour est obligatoire pour des raisons de sécurité et de qualité de l&apos;application.</translation>
    </message>
    <message>
        <source>Updating is recommended for all users for security and app quality reasons.</source>
        <translation>La mise à jour est recommandée à tous les utilisateurs pour des raisons de sécurité et de qualité de l&apos;application.</translation>
    </message>
    <message>
        <source>Current version: </source>
        <translation>Version actuelle&#xa0;: </translation>
    </message>
    <message>
        <source>Expected minimum version: </source>
        <translation>Version minimale requise&#xa0;: </translation>
    </message>
    <message>
        <source>LATER</source>
        <translation>PLUS TARD</translation>
    </message>
    <message>
        <source>UPDATE</source>
        <translation>METTRE À JOUR</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ForgottenPasswordScreen</name>
    <message>
        <source>Forgotten password</source>
        <translation>Mot de passe oublié</translation>
    </message>
    <message>
        <source>If you have setup a forgotten password with one of your trusted contacts, you must ask them to generate a code for you to type/scan here.</source>
        <translation>Si vous avez configuré la procédure de mot de passe oublié avec l&apos;un de vos contacts de confiance, demandez-lui de générer un code à saisir ou à scanner ici.</translation>
    </message>
    <message>
        <source>Validate</source>
        <translation>Valider</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>Nouveau mot de passe</translation>
    </message>
    <message>
        <source>Password updated</source>
        <translation>Mot de passe mis à jour</translation>
    </message>
</context>
<context>
    <name>trelvane::app::FormWithPinnedSave</name>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
</context>
<context>
    <name>trelvane::app::GlobalSettingsView</name>
    <message>
        <source>About Trelvane</source>
        <translation>À propos de Trelvane</translation>
    </message>
    <message>
        <source>[OS version: </source>
        <translation>[Version du système&#xa0;: </translation>
    </message>
    <message>
        <source>[Trelvane version: </source>
        <translation>[Version de Trelvane&#xa0;: </translation>
    </message>
    <message>
        <source>[Device identifier: </source>
        <translation>[Identifiant de l&apos;appareil&#xa0;: </translation>
    </message>
    <message>
        <source>Unable to retrieve device info:</source>
        <translation>Impossible de récupérer les informations de l&apos;appareil&#xa0;:</translation>
    </message>
    <message>
        <source>Unable to open mailto link:</source>
        <translation>Impossible d&apos;ouvrir le lien mailto&#xa0;:</translation>
    </message>
    <message>
        <source>Filling in browsers</source>
        <translation>Remplissage automatique dans les navigateurs</translation>
    </message>
    <message>
        <source>Send feedback (</source>
        <translation>Envoyer un commentaire (</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Notes de version</translation>
    </message>
</context>
<context>
    <name>trelvane::app::IbanCreationScreen</name>
    <message>
        <source>New IBAN</source>
        <translation>Nouvel IBAN</translation>
    </message>
    <message>
        <source>IBAN created</source>
        <translation>IBAN créé</translation>
    </message>
</context>
<context>
    <name>trelvane::app::IbanEditionScreen</name>
    <message>
        <source>IBAN edition</source>
        <translation>Modification d&apos;IBAN</translation>
    </message>
    <message>
        <source>This IBAN no longer exists.</source>
        <translation>Cet IBAN n&apos;existe plus.</translation>
    </message>
    <message>
        <source>IBAN edited</source>
        <translation>IBAN modifié</translation>
    </message>
</context>
<context>
    <name>trelvane::app::IbanForm</name>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Invalid BIC</source>
        <translation>BIC invalide</translation>
    </message>
    <message>
        <source>optional</source>
        <translation>optionnel</translation>
    </message>
    <message>
        <source>My bank account</source>
        <translation>Mon compte bancaire</translation>
    </message>
    <message>
        <source>IBAN title</source>
        <translation>Titre de l&apos;IBAN</translation>
    </message>
    <message>
        <source>FR00 1234 5678 9012 3456 789 012</source>
        <translation>FR00 1234 5678 9012 3456 789 012</translation>
    </message>
    <message>
        <source>IBAN</source>
        <translation>IBAN</translation>
    </message>
    <message>
        <source>BIC</source>
        <translation>BIC</translation>
    </message>
    <message>
        <source>Account holder name</source>
        <translation>Nom du titulaire</translation>
    </message>
</context>
<context>
    <name>trelvane::app::IbanTileContent</name>
    <message>
        <source>IBAN</source>
        <translation>IBAN</translation>
    </message>
    <message>
        <source>BIC</source>
        <translation>BIC</translation>
    </message>
    <message>
        <source>Account holder name</source>
        <translation>Nom du titulaire</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ImportCredentialsScreen</name>
    <message>
        <source>Delete imported file?</source>
        <translation>Supprimer le fichier importé ?</translation>
    </message>
    <message>
        <source>Do not delete file</source>
        <translation>Ne pas supprimer le fichier</translation>
    </message>
    <message>
        <source>Delete file</source>
        <translation>Supprimer le fichier</translation>
    </message>
    <message>
        <source>Import my credentials</source>
        <translation>Importer mes identifiants</translation>
    </message>
    <message>
        <source>Trelvane can import CSV files generated by most password managers as well as XML files exported by KeePass.</source>
        <translation>Trelvane peut importer les fichiers CSV générés par la plupart des gestionnaires de mots de passe, ainsi que les fichiers XML exportés par KeePass.</translation>
    </message>
    <message>
        <source>Choose a CSV file (or XML for KeePass)</source>
        <translation>Choisir un fichier CSV (ou XML pour KeePass)</translation>
    </message>
    <message>
        <source>How to export my credentials in CSV format?</source>
        <translation>Comment exporter mes identifiants au format CSV&#xa0;?</translation>
    </message>
    <message>
        <source>Here are the procedures for exporting your identifiers for a few standard browsers.</source>
        <translation>Voici les procédures d&apos;export de vos identifiants pour quelques navigateurs classiques.</translation>
    </message>
    <message>
        <source>The import does not work?</source>
        <translation>L&apos;import ne fonctionne pas&#xa0;?</translation>
    </message>
    <message>
        <source>If the import does not work, manually modify your CSV file using the following column names (in any order):</source>
        <translation>Si l&apos;import ne fonctionne pas modifiez manuellement votre fichier CSV en utilisant les noms de colonnes suivants (dans n&apos;importe quel ordre)&#xa0;:</translation>
    </message>
    <message>
        <source>optional</source>
        <translation>optionnel</translation>
    </message>
    <message>
        <source>For instance ADMINISTRATIVE/sub-folder/sub-sub-folder</source>
        <translation>Par exemple ADMINISTRATIF/sous-dossier/sous-sous-dossier</translation>
    </message>
    <message>
        <source>Beware, if you use Excel to modify your file, in order to get a valid CSV, you need to foloow those steps:</source>
        <translation>Attention, si vous utilisez Excel pour modifier votre fichier, pour obtenir un fichier CSV valide, suivez ces étapes&#xa0;:</translation>
    </message>
    <message>
        <source>File &gt; Save as</source>
        <translation>Fichier &gt; Enregistrer sous</translation>
    </message>
    <message>
        <source>In the &quot;File format&quot; menu, select &quot;CSV UTF-8 (comma separated) (.csv)&quot;</source>
        <translation>Dans le menu &quot;Format du Fichier&quot;, sélectionnez &quot;CSV UTF-8 (délimité par des virgules) (.csv)&quot;</translation>
    </message>
    <message>
        <source>KeePass: in order to recover your vault&apos;s tree structure, use only the XML format.</source>
        <translation>KeePass&#xa0;: pour pouvoir récupérer l&apos;arborescence de votre coffre-fort KeePass, utilisez uniquement le format XML.</translation>
    </message>
    <message>
        <source>No file selected</source>
        <translation>Aucun fichier sélectionné</translation>
    </message>
    <message>
        <source>Your CSV file needs to be UTF-8 encoded.</source>
        <translation>Votre fichier CSV doit être encodé en UTF-8.</translation>
    </message>
    <message>
        <source>Cannot import data : </source>
        <translation>Impossible d&apos;importer les données : </translation>
    </message>
    <message>
        <source>Nothing was imported: no credentials could be read from this file.</source>
        <translation>Rien n&apos;a été importé&#xa0;: aucun identifiant n&apos;a pu être lu dans ce fichier.</translation>
    </message>
    <message>
        <source>The imported file could not be deleted: %1</source>
        <translation>Le fichier importé n&apos;a pas pu être supprimé&#xa0;: %1</translation>
    </message>
    <message>
        <source>Data imported</source>
        <translation>Données importées</translation>
    </message>
    <message>
        <source>Reading the entries… %1 %</source>
        <translatorcomment>Unreviewed French: to be read once by a French speaker.</translatorcomment>
        <translation>Lecture des entrées… %1&#xa0;%</translation>
    </message>
    <message>
        <source>Reading the entries…</source>
        <translatorcomment>Unreviewed French: to be read once by a French speaker.</translatorcomment>
        <translation>Lecture des entrées…</translation>
    </message>
    <message numerus="yes">
        <source>Adding %Ln entries to the vault…</source>
        <translatorcomment>Unreviewed French: to be read once by a French speaker.</translatorcomment>
        <translation>
            <numerusform>Ajout de %Ln entrée au coffre-fort…</numerusform>
            <numerusform>Ajout de %Ln entrées au coffre-fort…</numerusform>
        </translation>
    </message>
    <message>
        <source>Reading the file…</source>
        <translatorcomment>Unreviewed French: to be read once by a French speaker.</translatorcomment>
        <translation>Lecture du fichier…</translation>
    </message>
</context>
<context>
    <name>trelvane::app::InternetAccountCreationScreen</name>
    <message>
        <source>New account</source>
        <translation>Nouveau compte</translation>
    </message>
    <message>
        <source>Account created</source>
        <translation>Compte créé</translation>
    </message>
</context>
<context>
    <name>trelvane::app::InternetAccountEditionScreen</name>
    <message>
        <source>Account edition</source>
        <translation>Modification du compte</translation>
    </message>
    <message>
        <source>This account no longer exists.</source>
        <translation>Ce compte n&apos;existe plus.</translation>
    </message>
    <message>
        <source>Account edited</source>
        <translation>Compte modifié</translation>
    </message>
</context>
<context>
    <name>trelvane::app::InternetAccountForm</name>
    <message>
        <source>Account title</source>
        <translation>Titre du compte</translation>
    </message>
    <message>
        <source>Website name</source>
        <translation>Nom du site</translation>
    </message>
    <message>
        <source>Login/email for this website</source>
        <translation>Pseudo/email pour ce compte</translation>
    </message>
    <message>
        <source>Password for this website</source>
        <translation>Mot de passe pour ce site</translation>
    </message>
    <message>
        <source>Generate password</source>
        <translation>Générer un mot de passe</translation>
    </message>
    <message>
        <source>Suggestions :</source>
        <translation>Suggestions :</translation>
    </message>
    <message>
        <source>TOTP code</source>
        <translation>Code TOTP</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Url</source>
        <translation>Url</translation>
    </message>
    <message>
        <source>TOTP</source>
        <translation>TOTP</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Retirer</translation>
    </message>
    <message>
        <source>Website address (URL)</source>
        <translation>Adresse du site (URL)</translation>
    </message>
    <message>
        <source>You are about to delete a TOTP key. If you continue, you may be locked out of your account forever. You should first remove the second factor TOTP authentication in this website account preferences. Deleting a TOTP key cannot be undone.</source>
        <translation>Vous allez supprimer une clé TOTP. Si vous continuez, vous pourriez ne plus jamais pouvoir vous connecter à votre compte. Vous devez préalablement supprimer la double authentification TOTP depuis les préférences de ce site. La suppression d&apos;une clé TOTP est irréversible.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Cannot have several empty urls.</source>
        <translation>Impossible d&apos;avoir plusieurs URL vides.</translation>
    </message>
    <message>
        <source>Invalid url</source>
        <translation>Url invalide</translation>
    </message>
    <message>
        <source>john.doe@example.com</source>
        <translation>jean.dupont@example.com</translation>
    </message>
    <message>
        <source>https://www.example.com</source>
        <translation>https://www.example.com</translation>
    </message>
</context>
<context>
    <name>trelvane::app::LinkButton</name>
    <message>
        <source>Url</source>
        <translation>Url</translation>
    </message>
    <message>
        <source>Open this url in browser</source>
        <translation>Ouvrir cette URL dans le navigateur</translation>
    </message>
</context>
<context>
    <name>trelvane::app::LinkFlows</name>
    <message>
        <source>Invalid code</source>
        <translation>Code invalide</translation>
    </message>
    <message>
        <source>Cannot import data : </source>
        <translation>Impossible d&apos;importer les données&#xa0;: </translation>
    </message>
    <message>
        <source>Cannot create account with imported data : </source>
        <translation>Impossible de créer le compte avec les données importées&#xa0;: </translation>
    </message>
    <message>
        <source>Account %1 imported</source>
        <translation>Compte %1 importé</translation>
    </message>
    <message>
        <source>Cannot connect: </source>
        <translation>Erreur de connexion&#xa0;: </translation>
    </message>
    <message>
        <source>This url does not belongs to one of Trelvane registered partners.</source>
        <translation>Cette URL n&apos;appartient à aucun des partenaires enregistrés de Trelvane.</translation>
    </message>
    <message>
        <source>Data update error: </source>
        <translation>Erreur de mise-à-jour des données&#xa0;: </translation>
    </message>
    <message>
        <source>Account edited</source>
        <translation>Compte modifié</translation>
    </message>
    <message>
        <source>Do you want to create a new account for this TOTP key?</source>
        <translation>Voulez-vous créer un nouveau compte pour cette clé TOTP&#xa0;?</translation>
    </message>
    <message>
        <source>We found an existing account which matches some information provided in the link :</source>
        <translation>Nous avons trouvé un compte existant qui correspond à certaines informations fournies dans le lien&#xa0;:</translation>
    </message>
    <message>
        <source>Account name : </source>
        <translation>Nom du compte&#xa0;: </translation>
    </message>
    <message>
        <source>Login : </source>
        <translation>Identifiant&#xa0;: </translation>
    </message>
    <message>
        <source>Do you want to add this TOTP key to this account?</source>
        <translation>Voulez-vous ajouter cette clé TOTP à ce compte&#xa0;?</translation>
    </message>
    <message>
        <source>We found some existing accounts which matches some information provided in the link :</source>
        <translation>Nous avons trouvé des comptes existants qui correspondent à certaines informations fournies dans le lien&#xa0;:</translation>
    </message>
    <message>
        <source>Do you want to add this TOTP key to an existing account?</source>
        <translation>Voulez-vous ajouter cette clé TOTP à un compte existant&#xa0;?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Invalid format</source>
        <translation>Format incorrect</translation>
    </message>
    <message>
        <source>Due to a redesign of Trelvane, this feature will be unavailable for a few weeks.</source>
        <translation>En raison d&apos;une refonte de Trelvane, cette fonctionnalité sera indisponible pendant quelques semaines.</translation>
    </message>
    <message>
        <source>Adding PRO vaults is forbidden on rooted / jailbroken devices!</source>
        <translation>L&apos;ajout de coffres-forts PRO est interdit sur les appareils rootés / jailbreakés&#xa0;!</translation>
    </message>
</context>
<context>
    <name>trelvane::app::LinkOpening</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>You are about to open a web address containing sensitive information with an insecure protocol. Do you want to continue ?</source>
        <translation>Vous êtes sur le point d&apos;ouvrir une adresse web contenant des informations sensibles avec un protocole non sécurisé. Voulez-vous continuer ?</translation>
    </message>
    <message>
        <source>Proceed</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>Invalid url</source>
        <translation>Url invalide</translation>
    </message>
    <message>
        <source>Verifying url...</source>
        <translation>Vérification de l&apos;URL...</translation>
    </message>
</context>
<context>
    <name>trelvane::app::LoadingOverlay</name>
    <message>
        <source>Loading</source>
        <translation>Chargement</translation>
    </message>
</context>
<context>
    <name>trelvane::app::LoginCard</name>
    <message>
        <source>Login/email for this website</source>
        <translation>Pseudo/email pour ce compte</translation>
    </message>
</context>
<context>
    <name>trelvane::app::MigrateFromV5View</name>
    <message>
        <source>About Trelvane</source>
        <translation>À propos d&apos;Trelvane</translation>
    </message>
    <message>
        <source>[OS: </source>
        <translation>[OS: </translation>
    </message>
    <message>
        <source>]
[OS version: </source>
        <translation>]
[Version d&apos;OS: </translation>
    </message>
    <message>
        <source>]
[Trelvane version: </source>
        <translation>]
[Version d&apos;Trelvane: </translation>
    </message>
    <message>
        <source>]
[Device identifier: </source>
        <translation>]
[Identifiant d&apos;appareil: </translation>
    </message>
    <message>
        <source>Migration from Trelvane version 5 or 6</source>
        <translation>Migration depuis Trelvane version 5 ou 6</translation>
    </message>
    <message>
        <source>Your vaults cannot be migrated because the version 6.0.4 of the app was never installed on this device.</source>
        <translation>Vos coffres-forts ne peuvent pas être migrés car la version 6.0.4 de l&apos;application n&apos;a jamais été installée sur ce poste.</translation>
    </message>
    <message>
        <source>That&apos;s not a problem, you need to follow the following instructions:</source>
        <translation>Ce n&apos;est pas grave, il vous suffit de suivre les instructions suivantes&#xa0;:</translation>
    </message>
    <message>
        <source>View instructions</source>
        <translation>Voir les instructions</translation>
    </message>
    <message>
        <source>Legacy vault kinds</source>
        <translation>Types de coffres de l&apos;ancienne version</translation>
    </message>
    <message>
        <source>No more vaults to migrate</source>
        <translation>Plus aucun coffre à migrer</translation>
    </message>
    <message>
        <source>If you need any help, contact us, we will answer quickly!</source>
        <translation>Si vous avez besoin d&apos;aide, contactez-nous, nous répondrons rapidement&#xa0;!</translation>
    </message>
    <message>
        <source>No vault of the previous version was found on this device.</source>
        <translation>Aucun coffre de la version précédente n&apos;a été trouvé sur cet appareil.</translation>
    </message>
    <message>
        <source>The keys of the previous version&apos;s vaults could not be read on this device:</source>
        <translation>Les clés des coffres de la version précédente n&apos;ont pas pu être lues sur cet appareil&#xa0;:</translation>
    </message>
    <message>
        <source>PERSONAL VAULTS</source>
        <translation>COFFRE-FORTS PERSONNELS</translation>
    </message>
    <message>
        <source>PRO VAULTS</source>
        <translation>COFFRE-FORTS PRO</translation>
    </message>
    <message>
        <source>Unable to retrieve device info:</source>
        <translation>Impossible de récupérer les infos sur l&apos;appareil :</translation>
    </message>
    <message>
        <source>Unable to open mailto link:</source>
        <translation>Impossible d&apos;ouvrir le lien mailto :</translation>
    </message>
</context>
<context>
    <name>trelvane::app::NewContactQRScreen</name>
    <message>
        <source>Generate an invitation (2/2)</source>
        <translation>Générer une invitation (2/2)</translation>
    </message>
    <message>
        <source>Hello,
I would like to be able to share password with you via Trelvane. It is a free and secure password manager app.

Simply click on this link to accept this invitation : %1 .

Notice this link is private and can only be used once. It cannot be shared. It will expire on %2 at %3.</source>
        <translation>Bonjour,
J&apos;aimerais pouvoir partager des mots de passe avec vous via Trelvane. C&apos;est une application gratuite et sécurisée de gestion de mots de passe.

Cliquez simplement sur ce lien pour accepter cette invitation : %1 .

Notez que ce lien est privé et ne peut être utilisé qu&apos;une seule fois. Il ne peut pas être partagé. Il expirera le %2 à %3.</translation>
    </message>
    <message>
        <source>If %1 is next to you, show him/her this QR code to scan or copy.</source>
        <translation>Si %1 est à côté de vous, montrez-lui ce QR code à scanner ou à recopier.</translation>
    </message>
    <message>
        <source>If %1 is not next to you, you can send him/her this message:</source>
        <translation>Si %1 n&apos;est pas à côté de vous, vous pouvez lui envoyez ce message :</translation>
    </message>
    <message>
        <source>Copy Message</source>
        <translation>Copier le Message</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Terminer</translation>
    </message>
</context>
<context>
    <name>trelvane::app::NewContactScanScreen</name>
    <message>
        <source>Type or scan an invitation code (1/2)</source>
        <translation>Scanner un code d&apos;invitation (1/2)</translation>
    </message>
    <message>
        <source>Type or scan the code generated by your contact</source>
        <translation>Saisissez ou scannez le code généré par votre contact</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>XXXXXXXX-XXXXXXXX-XXXXXXXX</source>
        <translation>XXXXXXXX-XXXXXXXX-XXXXXXXX</translation>
    </message>
    <message>
        <source>Validate</source>
        <translation>Valider</translation>
    </message>
    <message>
        <source>Invalid code</source>
        <translation>Code invalide</translation>
    </message>
</context>
<context>
    <name>trelvane::app::NewContactScreen</name>
    <message>
        <source>Generate an invitation (1/2)</source>
        <translation>Générer une invitation (1/2)</translation>
    </message>
    <message>
        <source>Ex: Alice</source>
        <translation>Ex.&#xa0;: Alice</translation>
    </message>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Name already taken</source>
        <translation>Ce contact existe déjà</translation>
    </message>
    <message>
        <source>New trusted contact name</source>
        <translation>Nom du nouveau contact de confiance</translation>
    </message>
    <message>
        <source>Your name for this invitation</source>
        <translation>Votre nom pour cette invitation</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>trelvane::app::NewContactSetNameScreen</name>
    <message>
        <source>Choose the new contact name (2/2)</source>
        <translation>Choisir le nom du nouveau contact (2/2)</translation>
    </message>
    <message>
        <source>New trusted contact name</source>
        <translation>Nom du nouveau contact de confiance</translation>
    </message>
    <message>
        <source>Validate</source>
        <translation>Valider</translation>
    </message>
    <message>
        <source>Trusted contact %1 added</source>
        <translation>Contact de confiance %1 ajouté</translation>
    </message>
</context>
<context>
    <name>trelvane::app::NewTotpScanScreen</name>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Invalid format</source>
        <translation>Format incorrect</translation>
    </message>
    <message>
        <source>Type or scan a new TOTP setup link</source>
        <translation>Saisissez ou scannez un lien de configuration d&apos;une nouvelle clé TOTP</translation>
    </message>
    <message>
        <source>TOTP code</source>
        <translation>Code TOTP</translation>
    </message>
    <message>
        <source>Validate</source>
        <translation>Valider</translation>
    </message>
    <message>
        <source>XXXX XXXX XXXX XXXX XXXX XXXX XXXX XXXX</source>
        <translation>XXXX XXXX XXXX XXXX XXXX XXXX XXXX XXXX</translation>
    </message>
</context>
<context>
    <name>trelvane::app::NextRetryTimer</name>
    <message>
        <source>Too many attempts, retry in </source>
        <translation>Trop de tentatives erronées, réessayez dans </translation>
    </message>
</context>
<context>
    <name>trelvane::app::NotAvailablePage</name>
    <message>
        <source>This screen is not available yet.</source>
        <translation>Cet écran n&apos;est pas encore disponible.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
</context>
<context>
    <name>trelvane::app::NoteCard</name>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>See the note</source>
        <translation>Voir la note</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ObscureTextButton</name>
    <message>
        <source>Show </source>
        <translation>Montrer le </translation>
    </message>
    <message>
        <source>Hide </source>
        <translation>Cacher le </translation>
    </message>
</context>
<context>
    <name>trelvane::app::OnBoardBiometryView</name>
    <message>
        <source>Biometric authentication</source>
        <translation>Authentification biométrique</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Unlock with fingerprint or facial recognition</source>
        <translation>Déverrouiller par empreinte digitale ou reconnaissance faciale</translation>
    </message>
    <message>
        <source>Unlock with password only</source>
        <translation>Déverrouiller uniquement avec le mot de passe</translation>
    </message>
    <message>
        <source>We will continue to ask for your password from time to time to make sure you don&apos;t forget it</source>
        <translation>Nous vous demanderons encore votre mot de passe de temps en temps pour nous assurer que vous ne l&apos;oubliez pas</translation>
    </message>
    <message>
        <source>You will be able to change this setting later</source>
        <translation>Vous pourrez modifier ce paramètre plus tard</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Cannot activate biometry</source>
        <translation>Impossible d&apos;activer la biométrie</translation>
    </message>
    <message>
        <source>Biometry activated</source>
        <translation>Biométrie activée</translation>
    </message>
</context>
<context>
    <name>trelvane::app::PDFView</name>
    <message>
        <source>Terms and Conditions of Use</source>
        <translation>Conditions Générales d&apos;Utilisation</translation>
    </message>
    <message>
        <source>Privacy policy</source>
        <translation>Charte de données personnelles</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>The document could not be downloaded.</source>
        <translation>Le document n&apos;a pas pu être téléchargé.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>Page précédente</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Page suivante</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation>Page %1 sur %2</translation>
    </message>
    <message>
        <source>Document</source>
        <translation>Document</translation>
    </message>
</context>
<context>
    <name>trelvane::app::PasswordCard</name>
    <message>
        <source>Account edited</source>
        <translation>Compte modifié</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Password history</source>
        <translation>Historique des mots de passe</translation>
    </message>
</context>
<context>
    <name>trelvane::app::PasswordDialog</name>
    <message>
        <source>Wrong password</source>
        <translation>Mot de passe erronné</translation>
    </message>
    <message>
        <source>Your vault&apos;s password</source>
        <translation>Le mot de passe de votre coffre</translation>
    </message>
    <message>
        <source>Forgotten password</source>
        <translation>Mot de passe oublié</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
</context>
<context>
    <name>trelvane::app::PasswordGenerator</name>
    <message>
        <source>Regenerate</source>
        <translation>Regénérer</translation>
    </message>
    <message>
        <source>Password generator</source>
        <translation>Générateur de mot de passe</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>With special characters</source>
        <translation>Avec des caractères spéciaux</translation>
    </message>
    <message>
        <source>12 characters minimum recommended</source>
        <translation>12 caractères minimum recommandés</translation>
    </message>
    <message>
        <source>Without special characters</source>
        <translation>Sans caractères spéciaux</translation>
    </message>
    <message>
        <source>13 characters minimum recommended</source>
        <translation>13 caractères minimum recommandés</translation>
    </message>
    <message>
        <source>Numeric pin</source>
        <translation>Code PIN numérique</translation>
    </message>
    <message>
        <source>Easy to remember</source>
        <translation>Facile à retenir</translation>
    </message>
    <message>
        <source>6 words minimum recommended (length 10 on the slider)</source>
        <translation>6 mots minimum recommandés (longueur 10 sur la réglette)</translation>
    </message>
    <message>
        <source>Customize length</source>
        <translation>Personnaliser la longueur</translation>
    </message>
    <message>
        <source>Shorter</source>
        <translation>Plus court</translation>
    </message>
    <message>
        <source>Longer</source>
        <translation>Plus long</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
</context>
<context>
    <name>trelvane::app::PasswordHistory</name>
    <message>
        <source>Password history</source>
        <translation>Historique des mots de passe</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Restore password</source>
        <translation>Restaurer le mot de passe</translation>
    </message>
</context>
<context>
    <name>trelvane::app::PasswordManagers</name>
    <message>
        <source>Export your passwords from the parameter &apos;Export passwords&apos; by clicking on the button &apos;Download file&apos;.</source>
        <translation>Exportez vos mots de passe depuis le paramètre &apos;Exporter des mots de passe&apos; en cliquant sur le bouton &apos;Télécharger le fichier&apos;.</translation>
    </message>
    <message>
        <source>Export your passwords from the menu at the top of the password list with this icon :</source>
        <translation>Exportez vos mots de passe depuis le menu en haut de la liste des mots de passe avec cette icône&#xa0;:</translation>
    </message>
    <message>
        <source>For the computer version of Chrome, copy and paste this address into the address bar:</source>
        <translation>Pour la version pour ordinateur de Chrome, copiez-collez cette adresse dans la barre d&apos;adresse&#xa0;:</translation>
    </message>
    <message>
        <source>For the mobile version of Chrome, open menu &gt; Settings &gt; Passwords.</source>
        <translation>Pour la version mobile de Chrome, ouvrez le menu &gt; Paramètres &gt; Mots de passe.</translation>
    </message>
    <message>
        <source>For Brave, copy and paste this address into the address bar:</source>
        <translation>Pour Brave, copiez-collez cette adresse dans la barre d&apos;adresse&#xa0;:</translation>
    </message>
    <message>
        <source>On Safari 15+ (MacOS only), menu File &gt; Export &gt; Passwords.</source>
        <translation>Sur Safari 15+ (MacOS uniquement), menu Fichier &gt; Exporter &gt; Mots de passe.</translation>
    </message>
    <message>
        <source>For Firefox, copy and paste this address into the address bar:</source>
        <translation>Pour Firefox, copiez-collez cette adresse dans la barre d&apos;adresse&#xa0;:</translation>
    </message>
    <message>
        <source>For Edge, copy and paste this address into the address bar:</source>
        <translation>Pour Edge, copiez-collez cette adresse dans la barre d&apos;adresse&#xa0;:</translation>
    </message>
    <message>
        <source>For Opera, copy and paste this address into the address bar:</source>
        <translation>Pour Opera, copiez-collez cette adresse dans la barre d&apos;adresse&#xa0;:</translation>
    </message>
</context>
<context>
    <name>trelvane::app::PasswordStrengthIndicator</name>
    <message>
        <source>Weak</source>
        <translation>Faible</translation>
    </message>
    <message>
        <source>Very strong</source>
        <translation>Très fort</translation>
    </message>
    <message>
        <source>Strong</source>
        <translation>Fort</translation>
    </message>
    <message>
        <source>Suggestions:</source>
        <translation>Suggestions :</translation>
    </message>
</context>
<context>
    <name>trelvane::app::PaymentActionMenu</name>
    <message>
        <source>Actions</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Modifier</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Delete this item?</source>
        <translation>Supprimer cet élément&#xa0;?</translation>
    </message>
    <message>
        <source>Credit card deleted</source>
        <translation>Carte supprimée</translation>
    </message>
    <message>
        <source>IBAN deleted</source>
        <translation>IBAN supprimé</translation>
    </message>
</context>
<context>
    <name>trelvane::app::PaymentsView</name>
    <message>
        <source>Add your first element</source>
        <translation>Ajouter votre premier élément</translation>
    </message>
    <message>
        <source>No element matches your search</source>
        <translation>Aucun élément ne correspond à votre recherche</translation>
    </message>
    <message>
        <source>Add a credit card</source>
        <translation>Ajouter une carte de crédit</translation>
    </message>
    <message>
        <source>Add an IBAN</source>
        <translation>Ajouter un IBAN</translation>
    </message>
</context>
<context>
    <name>trelvane::app::PersoDeviceListModel</name>
    <message>
        <source>current</source>
        <translation>actuel</translation>
    </message>
    <message>
        <source>Added on: %1</source>
        <translation>Ajouté le : %1</translation>
    </message>
    <message>
        <source>Last active %1</source>
        <translation>Dernière activité %1</translation>
    </message>
    <message>
        <source>Trelvane version: %1</source>
        <translation>Version Trelvane : %1</translation>
    </message>
    <message>
        <source>Missing status</source>
        <translation>Statut manquant</translation>
    </message>
</context>
<context>
    <name>trelvane::app::PersoDeviceListView</name>
    <message>
        <source>This is the list of smartphones, tablets and computers that have a synchronized copy of your vault.</source>
        <translation>Voici la liste des smartphones, tablettes et ordinateurs qui ont une copie synchronisée de votre coffre-fort.</translation>
    </message>
    <message>
        <source>DANGER! you have not synced your vault on any other device. If there is a problem with this device, your data will be lost forever.</source>
        <translation>DANGER&#xa0;! Vous n&apos;avez pas synchronisé votre coffre sur un autre appareil. En cas de problème avec cet appareil, vos données seront définitivement perdues.</translation>
    </message>
    <message>
        <source>Synchronized devices</source>
        <translation>Appareils synchronisés</translation>
    </message>
    <message>
        <source>Connect a new device</source>
        <translation>Connecter un nouvel appareil</translation>
    </message>
    <message>
        <source>Revoke device</source>
        <translation>Révoquer l&apos;appareil</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>This device will no longer be able to synchronize with this vault but this action will not delete the data stored locally on the device.

If you fear your data may have been compromised, do change all your passwords as soon as possible after the revocation.</source>
        <translation>Cet appareil ne pourra plus synchroniser ce coffre-fort mais cette action n&apos;effacera pas les données stockées localement sur cet appareil.

Si vous craignez que vos données n&apos;aient été compromises, modifiez tous vos mots de passe dès que possible après la révocation.</translation>
    </message>
    <message>
        <source>Revoke</source>
        <translation>Révoquer</translation>
    </message>
    <message>
        <source>Revoke %1</source>
        <translation>Révoquer %1</translation>
    </message>
    <message>
        <source>Cannot revoke %1 : %2</source>
        <translation>Impossible de révoquer %1 : %2</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
</context>
<context>
    <name>trelvane::app::PersoSharedVaultInfosScreen</name>
    <message>
        <source> Add a recipient</source>
        <translation> Ajouter un destinataire</translation>
    </message>
    <message>
        <source>No trusted contact to invite</source>
        <translation>Aucun contact de confiance à inviter</translation>
    </message>
    <message>
        <source>Cannot invite contact</source>
        <translation>Impossible d&apos;inviter le contact</translation>
    </message>
    <message>
        <source>Successfully invited contact</source>
        <translation>Contact invité avec succès</translation>
    </message>
    <message>
        <source>Contact exluded</source>
        <translation>Contact exclu</translation>
    </message>
    <message>
        <source>Cannot leave shared vault</source>
        <translation>Impossible de quitter le dossier partagé</translation>
    </message>
    <message>
        <source>Shared vault left</source>
        <translation>Dossier partagé quitté</translation>
    </message>
    <message>
        <source>Cannot promote %1 to owner: %2</source>
        <translation>Impossible de donner les droits d&apos;administration à %1 : %2</translation>
    </message>
    <message>
        <source>Cannot revoke %1 %2</source>
        <translation>Impossible de retirer les droits d&apos;administration de %1 : %2</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
</context>
<context>
    <name>trelvane::app::PersoVaultMigrationView</name>
    <message>
        <source>Documents migration</source>
        <translation>Migration de documents</translation>
    </message>
    <message>
        <source>You have documents in this vault. This feature has been removed. You can download your documents now before they are lost.</source>
        <translation>Vous avez des documents enregistrés dans ce coffre-fort. Cette fonctionnalité a été supprimée. Vous pouvez télécharger ces documents maintenant avant qu&apos;ils ne soient perdus.</translation>
    </message>
    <message>
        <source>Do not download</source>
        <translation>Ne pas télécharger</translation>
    </message>
    <message>
        <source>Download my docs</source>
        <translation>Télécharger mes documents</translation>
    </message>
    <message>
        <source>Important notice:

The structural changes brought with this version on the personal vaults unfortunately do not allow us to migrate the state of your sharings. You will not lose any data, but you will have to remake your sharings manually.</source>
        <translation>Avertissement important :

Les modifications structurelles apportées par cette version sur les coffres personnels ne nous permettent malheureusement pas de migrer l&apos;état de vos partages. Vous ne perdrez aucune données mais vous devrez refaire vos partages manuellement.</translation>
    </message>
    <message>
        <source>The following vaults can be migrated again:</source>
        <translation>Les coffres suivants peuvent être migrés à nouveau&#xa0;:</translation>
    </message>
    <message>
        <source>The following vaults need to be (re)migrated:</source>
        <translation>Les coffres suivants doivent être (re)migrés&#xa0;:</translation>
    </message>
    <message>
        <source>(Re)Migrate</source>
        <translation>(Re)Migrer</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this vault? This action is final.</source>
        <translation>Êtes-vous sûr de vouloir supprimer ce coffre-fort&#xa0;? Cette action est définitive.</translation>
    </message>
    <message>
        <source>Vault and associated data deleted</source>
        <translation>Coffre-fort et données associées supprimées</translation>
    </message>
    <message>
        <source>The vault deletion failed</source>
        <translation>La suppression du coffre a échoué</translation>
    </message>
    <message>
        <source>Migrating %1
This should not last more than a minute (except if you really have a lot of shared items or recipients)</source>
        <translation>Migration de %1
Cela ne devrait pas prendre plus d&apos;une minute (sauf si vous avez un très grand nombre d&apos;éléments partagés ou de destinataires)</translation>
    </message>
    <message>
        <source>Unlock vault</source>
        <translation>Déverrouiller le coffre</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Password recovery have not been implemented for this migration. Contact us to get manual help.</source>
        <translation>La récupération de mot de passe n&apos;a pas été implémentée pour cette migration. Contactez-nous pour que nous vous aidions manuellement.</translation>
    </message>
    <message>
        <source>You do not have a password backup.</source>
        <translation>Vous n&apos;avez pas de sauvegarde de mot de passe.</translation>
    </message>
    <message>
        <source>Type your master password to continue</source>
        <translation>Saisissez votre mot de passe maître pour continuer</translation>
    </message>
    <message>
        <source>Your documents are being migrated. Please do not quit the app while this is running.</source>
        <translation>Vos documents sont en cours de migration. Veuillez ne pas quitter l&apos;application.</translation>
    </message>
    <message>
        <source>Where do you want to export your documents?</source>
        <translation>Où voulez-vous exporter vos documents ?</translation>
    </message>
    <message>
        <source>%1 (recovered)</source>
        <translation>%1 (récupéré)</translation>
    </message>
    <message>
        <source>Vault %1 successfully migrated</source>
        <translation>Le coffre %1 a été migré avec succès.</translation>
    </message>
    <message>
        <source>Vaults to migrate</source>
        <translation>Coffres à migrer</translation>
    </message>
</context>
<context>
    <name>trelvane::app::PersonalForgottenPassword</name>
    <message>
        <source>Forgotten password (with a trusted contact)</source>
        <translation>Mot de passe oublié (avec un contact de confiance)</translation>
    </message>
    <message>
        <source>You cannot activate the password forgotten procedure because you don&apos;t have any trusted contact yet.</source>
        <translation>Vous ne pouvez pas activer la procédure de mot de passe oublié car vous n&apos;avez encore aucun contact de confiance.</translation>
    </message>
    <message>
        <source>You have not activated the password forgotten procedure on any of your devices.</source>
        <translation>Vous n&apos;avez activé la procédure de mot de passe oublié sur aucun de vos appareils.</translation>
    </message>
    <message>
        <source>Activate forgotten password procedure</source>
        <translation>Activer la procédure de mot de passe oublié</translation>
    </message>
    <message>
        <source>You have activated the password forgotten procedure with the following contact:</source>
        <translation>Vous avez activé la procédure de mot de passe oublié avec le contact suivant&#xa0;:</translation>
    </message>
    <message>
        <source>Add another contact</source>
        <translation>Ajouter un autre contact</translation>
    </message>
    <message>
        <source>Deactivate forgotten password procedure</source>
        <translation>Désactiver la procédure de mot de passe oublié</translation>
    </message>
    <message>
        <source>Cannot activate forgotten password procedure: %1</source>
        <translation>Impossible d&apos;activer la procédure de mot de passe oublié&#xa0;: %1</translation>
    </message>
    <message>
        <source>Forgotten password procedure activated</source>
        <translation>Procédure de mot de passe oublié activée</translation>
    </message>
    <message>
        <source>Forgotten password procedure deactivation</source>
        <translation>Désactivation de la procédure de mot de passe oublié</translation>
    </message>
    <message>
        <source>You will not be able to recover your master password from %1 Do you want to proceed?</source>
        <translation>Vous ne pourrez plus récupérer votre mot de passe maître auprès de %1. Voulez-vous continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Proceed</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Cannot deactivate forgotten password procedure: %1</source>
        <translation>Impossible de désactiver la procédure de mot de passe oublié&#xa0;: %1</translation>
    </message>
    <message>
        <source>Forgotten password procedure deactivated</source>
        <translation>Procédure de mot de passe oublié désactivée</translation>
    </message>
</context>
<context>
    <name>trelvane::app::PrivacyPolicyTile</name>
    <message>
        <source>You can also read our </source>
        <translation>Vous pouvez aussi lire notre </translation>
    </message>
    <message>
        <source>privacy policy</source>
        <translation>charte de données personnelles</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ProDeviceListModel</name>
    <message>
        <source>Type: %1</source>
        <translation>Type : %1</translation>
    </message>
    <message>
        <source>OS: %1</source>
        <translation>OS : %1</translation>
    </message>
    <message>
        <source>Trelvane version: %1</source>
        <translation>Version Trelvane : %1</translation>
    </message>
    <message>
        <source>Added on: %1</source>
        <translation>Ajouté le : %1</translation>
    </message>
    <message>
        <source>current</source>
        <translation>actuel</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ProDeviceListView</name>
    <message>
        <source>This is the list of smartphones, tablets and computers from which you are allowed to access your vault.</source>
        <translation>Voici la liste des smartphones, tablettes et ordinateurs à partir desquels vous êtes autorisés à accéder à votre coffre-fort.</translation>
    </message>
    <message>
        <source>DANGER! you have not synced your vault on any other device. If there is a problem with this device, and if you&apos;ve also forgotten your master password, your data will be lost forever.</source>
        <translation>DANGER&#xa0;! Vous n&apos;avez pas synchronisé votre coffre sur un autre appareil. En cas de problème sur cet appareil, si vous avez également oublié votre mot de passe maître, vos données seront définitivement perdues.</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Chargement</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Erreur inconnue</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Authorized devices</source>
        <translation>Appareils autorisés</translation>
    </message>
    <message>
        <source>Connect a new device</source>
        <translation>Connecter un nouvel appareil</translation>
    </message>
    <message>
        <source>Edit device name</source>
        <translation>Modifier le nom de l&apos;appareil</translation>
    </message>
    <message>
        <source>Revoke device</source>
        <translation>Révoquer l&apos;appareil</translation>
    </message>
    <message>
        <source>Type new device name</source>
        <translation>Saisissez le nouveau nom de l&apos;appareil</translation>
    </message>
    <message>
        <source>Cannot rename device : %1</source>
        <translation>Impossible de renommer l&apos;appareil : %1</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>This device will not be able to connect to this vault anymore. You will still be able to enroll another device. Your data will not be deleted from the server.</source>
        <translation>Cet appareil ne pourra plus se connecter à ce coffre, mais vous pourrez toujours enroller un nouvel appareil. Vos données ne seront pas supprimées du serveur.</translation>
    </message>
    <message>
        <source>You will be disconnected.</source>
        <translation>Vous serez déconnecté.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Revoke</source>
        <translation>Révoquer</translation>
    </message>
    <message>
        <source>Revoke %1</source>
        <translation>Révoquer %1</translation>
    </message>
    <message>
        <source>DANGER! this is your only device. If you continue, you will lose the ability to reset your master password because this feature only works from an authorized device. Make sure you have not forgotten your master password.</source>
        <translation>DANGER&#xa0;! C&apos;est votre dernier appareil. Si vous poursuivez, vous ne pourrez plus réinitialiser votre mot de passe maître parce que cette fonctionnalité ne fonctionne qu&apos;à partir d&apos;un appareil autorisé. Assurez-vous de ne pas avoir oublié votre mot de passe maître.</translation>
    </message>
    <message>
        <source>Cannot revoke %1 : %2</source>
        <translation>Impossible de révoquer %1 : %2</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ProSharedVaultInfosScreen</name>
    <message>
        <source> Add recipients</source>
        <translation> Ajouter des destinataires</translation>
    </message>
    <message>
        <source>Contact exluded</source>
        <translation>Contact exclu</translation>
    </message>
    <message>
        <source>Cannot leave shared vault</source>
        <translation>Impossible de quitter le dossier partagé</translation>
    </message>
    <message>
        <source>Shared vault left</source>
        <translation>Dossier partagé quitté</translation>
    </message>
    <message>
        <source>Cannot promote %1 to owner: %2</source>
        <translation>Impossible de donner les droits d&apos;administration à %1 : %2</translation>
    </message>
    <message>
        <source>Cannot revoke %1 %2</source>
        <translation>Impossible de retirer les droits d&apos;administration de %1 : %2</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ProSharedVaultRecipientAdditionScreen</name>
    <message>
        <source>Selected</source>
        <translation>Sélectionné</translation>
    </message>
    <message>
        <source>Already has access</source>
        <translation>A déjà accès</translation>
    </message>
    <message>
        <source>Type email</source>
        <translation>Saisir l&apos;email</translation>
    </message>
    <message>
        <source>Clear search</source>
        <translation>Effacer la recherche</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Email addresses</source>
        <translation>Adresses email</translation>
    </message>
    <message>
        <source>No result.</source>
        <translation>Aucun résultat.</translation>
    </message>
    <message>
        <source>Please type more than 3 characters</source>
        <translation>Veuillez saisir plus de 3 caractères</translation>
    </message>
    <message numerus="yes">
        <source>Add %n user(s)</source>
        <translation>
            <numerusform>Ajouter %n utilisateur</numerusform>
            <numerusform>Ajouter %n utilisateurs</numerusform>
        </translation>
    </message>
    <message>
        <source>You are about to give :

%1

 access to %2. Proceed?</source>
        <translation>Vous êtes sur le point d&apos;autoriser :

%1

 à accéder à %2. Continuer ?</translation>
    </message>
    <message>
        <source>You are about to give :

%1

 access to shared folder %2. Proceed?</source>
        <translation>Vous êtes sur le point d&apos;autoriser :

%1

 à accéder au dossier partagé %2. Continuer ?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Proceed</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>Cannot give access to %1 : %2</source>
        <translation>Impossible de donner l&apos;accès à %1 : %2</translation>
    </message>
    <message>
        <source>Access granted to %1</source>
        <translation>Accès accordé à %1</translation>
    </message>
</context>
<context>
    <name>trelvane::app::QRButton</name>
    <message>
        <source>Scan</source>
        <translation>Scanner</translation>
    </message>
</context>
<context>
    <name>trelvane::app::RecoverVaultScreen</name>
    <message>
        <source>Recovery of saved data</source>
        <translation>Récupération des données sauvegardées</translation>
    </message>
    <message>
        <source>Name of your vault</source>
        <translation>Nom de votre coffre-fort</translation>
    </message>
    <message>
        <source>Eg. Camille</source>
        <translation>Ex.&#xa0;: Camille</translation>
    </message>
    <message>
        <source>Ask one of your trusted contacts to whom you have entrusted a backup of your data to generate a recovery code for you.</source>
        <translation>Demandez à l&apos;un de vos contacts de confiance à qui vous avez confié une sauvegarde de vos données de générer un code de récupération pour vous.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Terminer</translation>
    </message>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Type your master password to continue</source>
        <translation>Saisissez votre mot de passe maître pour continuer</translation>
    </message>
    <message>
        <source>Vault </source>
        <translation>Coffre-fort </translation>
    </message>
    <message>
        <source> created</source>
        <translation> créé</translation>
    </message>
</context>
<context>
    <name>trelvane::app::RecoveryCodeField</name>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>XXXXXXXX-XXXXXXXX-XXXXXXXX</source>
        <translation>XXXXXXXX-XXXXXXXX-XXXXXXXX</translation>
    </message>
    <message>
        <source>This code has already been used. Ask your trusted contact to generate a new one.</source>
        <translation>Ce code a déjà été utilisé. Demandez à votre contact de confiance d&apos;en générer un nouveau.</translation>
    </message>
</context>
<context>
    <name>trelvane::app::RecoveryCodePage</name>
    <message>
        <source>QR code</source>
        <translation>QR code</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Send or show this code to %1 for scanning or copying. This code will expire on %2 at %3.</source>
        <translation>Envoyez ou montrer ce code à %1 pour qu&apos;il/elle le scanne ou le recopie. Ce code expirera le %2 à %3.</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Terminer</translation>
    </message>
</context>
<context>
    <name>trelvane::app::RedEvoraLabel</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Recover changes made after the migration of your data? This can create duplicates and recreate deleted items.</source>
        <translation>Récupérer les modifications faites après la migration de vos données&#xa0;? Cela peut créer des doublons et recréer des éléments supprimés.</translation>
    </message>
    <message>
        <source>Recover</source>
        <translation>Récupérer</translation>
    </message>
</context>
<context>
    <name>trelvane::app::RedEvoraMigrationView</name>
    <message>
        <source>Migrating </source>
        <translation>Migration de </translation>
    </message>
    <message>
        <source>
This should not last more than a minute (except if you really have a lot of shared items or recipients)</source>
        <translation>
Cela ne devrait pas prendre plus d&apos;une minute (sauf si vous avez un très grand nombre d&apos;éléments partagés ou de destinataires)</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Open
(read only)</source>
        <translation>Ouvrir
(lecture seule)</translation>
    </message>
    <message>
        <source>Migrate</source>
        <translation>Migrer</translation>
    </message>
    <message>
        <source>Unlock vault</source>
        <translation>Déverrouiller le coffre</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>The following vaults need to be (re)migrated:</source>
        <translation>Les coffres suivants doivent être (re)migrés&#xa0;:</translation>
    </message>
    <message>
        <source>Vaults to migrate</source>
        <translation>Coffres à migrer</translation>
    </message>
    <message>
        <source>Remove this vault?</source>
        <translation>Supprimer ce coffre-fort&#xa0;?</translation>
    </message>
    <message>
        <source>Vault and associated data deleted</source>
        <translation>Coffre-fort et données associées supprimées</translation>
    </message>
    <message>
        <source>The vault deletion failed</source>
        <translation>La suppression du coffre a échoué</translation>
    </message>
    <message>
        <source>Vault </source>
        <translation>Le coffre </translation>
    </message>
    <message>
        <source> successfully migrated</source>
        <translation> a été migré avec succès.</translation>
    </message>
</context>
<context>
    <name>trelvane::app::RedEvoraResetPasswordScreen</name>
    <message>
        <source>Trelvane PRO password reset</source>
        <translation>Réinitialisation du mot de passe Trelvane PRO</translation>
    </message>
    <message>
        <source>Choose a master password</source>
        <translation>Choisissez un mot de passe maître</translation>
    </message>
    <message>
        <source>The password could not be set</source>
        <translation>Le mot de passe n&apos;a pas pu être défini</translation>
    </message>
    <message>
        <source>Password saved</source>
        <translation>Mot de passe enregistré</translation>
    </message>
</context>
<context>
    <name>trelvane::app::RedEvoraResetPasswordV5Screen</name>
    <message>
        <source>Trelvane PRO password reset</source>
        <translation>Réinitialisation du mot de passe Trelvane PRO</translation>
    </message>
    <message>
        <source>3. Your password has been recovered:</source>
        <translation>3. Votre mot de passe a été récupéré&#xa0;:</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
</context>
<context>
    <name>trelvane::app::RedEvoraSetupScreen</name>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Invalid email</source>
        <translation>Email invalide</translation>
    </message>
    <message>
        <source>PRO vault setup</source>
        <translation>Configuration du coffre-fort PRO</translation>
    </message>
    <message>
        <source>Type your pro email</source>
        <translation>Saisissez votre email professionnel</translation>
    </message>
    <message>
        <source>camille@company.com</source>
        <translation>camille@entreprise.com</translation>
    </message>
    <message>
        <source>An e-mail will be sent to this address to confirm this device activation.</source>
        <translation>Un email sera envoyé à cette adresse pour confirmer l&apos;activation de cet appareil.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ResetRequestForm</name>
    <message>
        <source>1. Ask for a password reset</source>
        <translation>1. Demander une réinitialisation du mot de passe</translation>
    </message>
    <message>
        <source>Request reset</source>
        <translation>Demander une réinitialisation</translation>
    </message>
    <message>
        <source>An administrator will have to accept your request, then you will receive a reset code by email.</source>
        <translation>Un administrateur devra accepter votre demande, puis vous recevrez un code de réinitialisation par email.</translation>
    </message>
    <message>
        <source>2. Type your reset code</source>
        <translation>2. Saisir votre code de réinitialisation</translation>
    </message>
    <message>
        <source>Reset code received by email</source>
        <translation>Code de réinitialisation reçu par email</translation>
    </message>
    <message>
        <source>Verify code</source>
        <translation>Vérifier le code</translation>
    </message>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Email sent.</source>
        <translation>Email envoyé.</translation>
    </message>
    <message>
        <source>Request sent to admin.</source>
        <translation>Demande envoyée à l&apos;administrateur.</translation>
    </message>
    <message>
        <source>Cannot verify reset token : </source>
        <translation>Impossible de vérifier le jeton de réinitialisation : </translation>
    </message>
</context>
<context>
    <name>trelvane::app::SafetyHintTile</name>
    <message>
        <source>Is it safe to keep my bank information here?</source>
        <translation>Est-il sécurisé de conserver mes informations bancaires ici&#xa0;?</translation>
    </message>
    <message>
        <source>As with the rest of your data, your bank card data can be accessed by you only.
To be able to read it, one must first have access to your device, unlock it, then type your Trelvane password (it would be easier to steal your bank card 😅).</source>
        <translation>Comme pour le reste de vos données, les données de votre carte bancaire ne sont accessibles que par vous. Pour pouvoir les lire, il faudrait d&apos;abord avoir accès à votre appareil, le déverrouiller, puis saisir votre mot de passe Trelvane (il serait plus simple de voler votre carte bancaire 😅).</translation>
    </message>
</context>
<context>
    <name>trelvane::app::ScreenCapturePreferenceWidget</name>
    <message>
        <source>Prevent screenshots of Trelvane during:</source>
        <translation>Empêcher les captures d&apos;écran de Trelvane pendant&#xa0;:</translation>
    </message>
    <message>
        <source>5 minutes</source>
        <translation>5 minutes</translation>
    </message>
    <message>
        <source>30 minutes</source>
        <translation>30 minutes</translation>
    </message>
    <message>
        <source>60 minutes</source>
        <translation>60 minutes</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Prevent screenshots of Trelvane</source>
        <translation>Empêcher les captures d&apos;écran de Trelvane</translation>
    </message>
    <message>
        <source>Linux cannot block screenshots: other programs can still capture the Trelvane window.</source>
        <translation>Linux ne peut pas bloquer les captures d&apos;écran&#xa0;: d&apos;autres programmes peuvent toujours capturer la fenêtre de Trelvane.</translation>
    </message>
</context>
<context>
    <name>trelvane::app::SecureCodeCreationScreen</name>
    <message>
        <source>New Code</source>
        <translation>Nouveau code</translation>
    </message>
    <message>
        <source>Code created</source>
        <translation>Code créé</translation>
    </message>
</context>
<context>
    <name>trelvane::app::SecureCodeEditionScreen</name>
    <message>
        <source>Code edition</source>
        <translation>Modification du code</translation>
    </message>
    <message>
        <source>This code no longer exists.</source>
        <translation>Ce code n&apos;existe plus.</translation>
    </message>
    <message>
        <source>Code edited</source>
        <translation>Code modifié</translation>
    </message>
</context>
<context>
    <name>trelvane::app::SecureCodeForm</name>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>You can save a secret code : bike padlock, parking digicode, wifi code...</source>
        <translation>Vous pouvez enregistrer un code secret : cadenas de vélo, digicode de parking, code wifi...</translation>
    </message>
    <message>
        <source>Code title</source>
        <translation>Titre du code</translation>
    </message>
    <message>
        <source>Bike padlock</source>
        <translation>Cadenas de vélo</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>1234</source>
        <translation>1234</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
</context>
<context>
    <name>trelvane::app::SecureCodeTileContent</name>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
</context>
<context>
    <name>trelvane::app::SettingsScreen</name>
    <message>
        <source>Global settings</source>
        <translation>Paramètres généraux</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
</context>
<context>
    <name>trelvane::app::SharedCredentialActionMenu</name>
    <message>
        <source>Unshare</source>
        <translation>Annuler le partage</translation>
    </message>
    <message>
        <source>No longer receive
this item</source>
        <translation>Ne plus recevoir
cet élément</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>It will be deleted for all recipients</source>
        <translation>Il sera supprimé pour tous ses destinataires</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Unshare this credential?</source>
        <translation>Annuler le partage de cet élément ?</translation>
    </message>
    <message>
        <source>Credential unshared</source>
        <translation>Partage de l&apos;élément annulé</translation>
    </message>
    <message>
        <source>Cannot unshare credential: </source>
        <translation>Impossible d&apos;annuler le partage : </translation>
    </message>
    <message>
        <source>No longer receive this item?</source>
        <translation>Ne plus recevoir cet élément ?</translation>
    </message>
    <message>
        <source>You no longer receive this item</source>
        <translation>Vous ne recevez plus cet élément</translation>
    </message>
    <message>
        <source>Cannot unsubscribe</source>
        <translation>Impossible de vous désinscrire</translation>
    </message>
    <message>
        <source>Delete this shared credential?</source>
        <translation>Supprimer cet élément partagé?</translation>
    </message>
    <message>
        <source>Shared credential successfully deleted</source>
        <translation>Élément partagé supprimé</translation>
    </message>
    <message>
        <source>Cannot delete this shared credential: </source>
        <translation>Impossible de supprimer cet élément partagé: </translation>
    </message>
</context>
<context>
    <name>trelvane::app::SharedDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est requis</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Connect a new device</source>
        <translation>Connecter un nouvel appareil</translation>
    </message>
    <message>
        <source>Scan this QR code or copy this URL on your new device.</source>
        <translation>Scannez ce QR code ou copiez cette URL sur votre nouvel appareil.</translation>
    </message>
    <message>
        <source>Url</source>
        <translation>Url</translation>
    </message>
    <message>
        <source>Select an account</source>
        <translation>Sélectionnez un compte</translation>
    </message>
    <message>
        <source>DATA MIGRATION!</source>
        <translation>MIGRATION DES DONNÉES&#xa0;!</translation>
    </message>
    <message>
        <source>Your data need to be migrated.</source>
        <translation>Vos données doivent être migrées.</translation>
    </message>
    <message>
        <source>Please do not quit the app while this is running.</source>
        <translation>Veuillez ne pas quitter l&apos;application pendant cette opération.</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>trelvane::app::SharedFolderMenuButton</name>
    <message>
        <source>Leave shared vault</source>
        <translation>Quitter le dossier partagé</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>You will not be able to access it anymore.</source>
        <translation>Vous ne pourrez plus y accéder.</translation>
    </message>
    <message>
        <source>Leave</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Leave this shared vault?</source>
        <translation>Quitter ce coffre-fort partagé&#xa0;?</translation>
    </message>
    <message>
        <source>Shared vault left</source>
        <translation>Coffre-fort partagé quitté</translation>
    </message>
    <message>
        <source>Cannot leave shared vault</source>
        <translation>Impossible de quitter le coffre-fort partagé</translation>
    </message>
    <message>
        <source>Delete this shared folder ?</source>
        <translation>Supprimer ce dossier partagé&#xa0;?</translation>
    </message>
    <message>
        <source>This folder and all its content will be deleted for all recipients.</source>
        <translation>Ce dossier et tout son contenu seront supprimés pour tous les destinataires.</translation>
    </message>
    <message>
        <source>Shared folder deleted</source>
        <translation>Dossier partagé supprimé</translation>
    </message>
    <message>
        <source>Cannot delete shared folder: </source>
        <translation>Impossible de supprimer le dossier partagé&#xa0;: </translation>
    </message>
</context>
<context>
    <name>trelvane::app::SharedVaultAccessView</name>
    <message>
        <source>me</source>
        <translation>moi</translation>
    </message>
    <message>
        <source>Remove ownership</source>
        <translation>Retirer les droits de propriétaire</translation>
    </message>
    <message>
        <source>Make owner</source>
        <translation>Rendre propriétaire</translation>
    </message>
    <message>
        <source> Exclude from shared vault</source>
        <translation> Exclure du dossier partagé</translation>
    </message>
    <message>
        <source> Leave shared vault</source>
        <translation> Quitter le dossier partagé</translation>
    </message>
    <message>
        <source>Cannot exclude the contact from shared vault</source>
        <translation>Impossible d&apos;exclure le contact du dossier partagé</translation>
    </message>
    <message>
        <source>Cannot exclude %1 from shared vault</source>
        <translation>Impossible d&apos;exclure %1 du dossier partagé</translation>
    </message>
    <message>
        <source>%1 accesses</source>
        <translation>Accès de %1</translation>
    </message>
    <message>
        <source>Owner</source>
        <translation>Propriétaire</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Chargement</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Members</source>
        <translation>Membres</translation>
    </message>
    <message>
        <source>Member actions</source>
        <translation>Actions sur le membre</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Remove %1 access to %2 ?</source>
        <translation>Enlever l&apos;accès à %1 pour %2 ?</translation>
    </message>
    <message>
        <source>Exclude %1 from shared vault?</source>
        <translation>Exclure %1 du dossier partagé&#xa0;?</translation>
    </message>
    <message>
        <source>He/she will not be able to access it anymore.</source>
        <translation>Il/elle ne pourra plus y accéder.</translation>
    </message>
    <message>
        <source>Exclude</source>
        <translation>Exclure</translation>
    </message>
    <message>
        <source>Leave this shared vault?</source>
        <translation>Quitter ce dossier partagé&#xa0;?</translation>
    </message>
    <message>
        <source>You will not be able to access it anymore.</source>
        <translation>Vous ne pourrez plus y accéder.</translation>
    </message>
    <message>
        <source>Leave</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Make %1 owner of this shared vault?</source>
        <translation>Rendre %1 propriétaire de ce dossier partagé&#xa0;?</translation>
    </message>
    <message>
        <source>He/she will be able to perform potentially destructive actions on elements of this shared vault.</source>
        <translation>Il/elle pourra effectuer des actions potentiellement destructrices sur les éléments de ce dossier partagé.</translation>
    </message>
    <message>
        <source>Caution! if you or another owner of this account/code modifies it from a version of the application prior to 7.1.0, this account/shared code will be transformed into a shared folder.</source>
        <translation>Attention&#xa0;! Si vous ou un autre propriétaire de ce compte/code le modifiez depuis une version de l&apos;application antérieure à la 7.1.0, ce compte/code partagé sera transformé en dossier partagé.</translation>
    </message>
    <message>
        <source>Remove %1 ownership of this shared vault?</source>
        <translation>Retirer à %1 les droits de propriétaire de ce dossier partagé&#xa0;?</translation>
    </message>
</context>
<context>
    <name>trelvane::app::SyncButton</name>
    <message>
        <source>Synchronization error: </source>
        <translation>Erreur de synchronisation&#xa0;: </translation>
    </message>
    <message>
        <source>Synchronization</source>
        <translation>Synchronisation</translation>
    </message>
    <message>
        <source>No network connection</source>
        <translation>Pas de connexion réseau</translation>
    </message>
    <message>
        <source>Synced</source>
        <translation>Synchronisé</translation>
    </message>
    <message>
        <source>Retry synchronization</source>
        <translation>Relancer la synchronisation</translation>
    </message>
</context>
<context>
    <name>trelvane::app::TotpCard</name>
    <message>
        <source>TOTP code</source>
        <translation>Code TOTP</translation>
    </message>
    <message>
        <source>Generate a TOTP code</source>
        <translation>Générer un code TOTP</translation>
    </message>
</context>
<context>
    <name>trelvane::app::TrustedContactPicker</name>
    <message>
        <source>Select a contact</source>
        <translation>Choisir un contact</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>trelvane::app::VaultListScreen</name>
    <message>
        <source>Welcome to Trelvane, the password vault for teams and families.</source>
        <translation>Bienvenue dans Trelvane, le coffre-fort de mots de passe des équipes et des familles.</translation>
    </message>
    <message>
        <source>Vaults to (re)migrate</source>
        <translation>Coffres à (re)migrer</translation>
    </message>
    <message>
        <source>Add a vault</source>
        <translation>Ajouter un coffre</translation>
    </message>
    <message>
        <source>Access global settings</source>
        <translation>Accéder aux paramètres généraux</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>You still have data from v5 or v6 version. You will need to migrate it in order to use it in this version.</source>
        <translation>Vous avez encore des données des versions 5 ou 6. Vous devez les migrer pour les utiliser dans cette version.</translation>
    </message>
    <message>
        <source>MIGRATE NOW</source>
        <translation>MIGRER MAINTENANT</translation>
    </message>
    <message>
        <source>Migration from Trelvane version 5 or 6</source>
        <translation>Migration depuis Trelvane version 5 ou 6</translation>
    </message>
    <message>
        <source>You will loose the ability to use the password forgotten procedure if this is your last authorized device.</source>
        <translation>Vous perdrez la possibilité d&apos;utiliser la procédure de mot de passe oublié si c&apos;est votre dernier appareil autorisé.</translation>
    </message>
    <message>
        <source>Your data will be erased from this device. If you have not synced your vault on another device, your data will be lost forever.</source>
        <translation>Vos données seront effacées de cet appareil. Si vous n&apos;avez pas synchronisé votre coffre sur un autre appareil, vos données seront perdues définitivement.</translation>
    </message>
    <message>
        <source>Delete vault on this device</source>
        <translation>Supprimer le coffre de cet appareil</translation>
    </message>
    <message>
        <source>Remove this vault?</source>
        <translation>Supprimer ce coffre&#xa0;?</translation>
    </message>
    <message>
        <source>Vault and associated data deleted</source>
        <translation>Coffre et données associées supprimés</translation>
    </message>
    <message>
        <source>The vault deletion failed</source>
        <translation>La suppression du coffre a échoué</translation>
    </message>
</context>
<context>
    <name>trelvane::app::VaultListView</name>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Vaults</source>
        <translation>Coffres-forts</translation>
    </message>
</context>
<context>
    <name>trelvane::app::VaultPairingScreen</name>
    <message>
        <source>This code can no longer be used. Generate a new code on your other device and start the pairing again.</source>
        <translation>Ce code ne peut plus être utilisé. Générez un nouveau code sur votre autre appareil et recommencez l&apos;appairage.</translation>
    </message>
    <message>
        <source>Pairing of this device with an existing vault on another device</source>
        <translation>Appairer cet appareil avec un coffre-fort existant sur un autre appareil</translation>
    </message>
    <message>
        <source>To generate a code
 - Go to the &quot;Synchronized devices&quot; tab of the source device and click on the icon at the bottom right.
 - Then on Generate a synchronization code
 - Copy or scan the synchronization code below</source>
        <translation>Pour générer un code
 - Aller dans l&apos;onglet &quot;Appareils synchronisés&quot; de l&apos;appareil source et cliquer sur l&apos;icône en bas à droite.
 - Puis sur Générer un code de synchronisation
 - Copier ou scanner le code de synchronisation ci-dessous</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Type vault password</source>
        <translation>Entrer le mot de passe du coffre</translation>
    </message>
    <message>
        <source>Name of your vault</source>
        <translation>Nom de votre coffre-fort</translation>
    </message>
    <message>
        <source>Vault %1 created</source>
        <translation>Coffre-fort %1 créé</translation>
    </message>
    <message>
        <source>XXXXXXXX-XXXXXXXX-XXXXXXXX</source>
        <translation>XXXXXXXX-XXXXXXXX-XXXXXXXX</translation>
    </message>
</context>
<context>
    <name>trelvane::app::VaultPassword</name>
    <message>
        <source>Vault&apos;s password &amp; biometry</source>
        <translation>Mot de passe de votre coffre &amp; biométrie</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Your master password is used to encrypt your data. The stronger your master password, the safer your data will be.</source>
        <translation>Votre mot de passe maître sert à chiffrer vos données. Plus il est fort, plus vos données sont en sécurité.</translation>
    </message>
    <message>
        <source>To strengthen the security of your vault, we recommand you restrict its access by setting a password.</source>
        <translation>Pour renforcer la sécurité de votre coffre, nous vous recommandons d&apos;en restreindre l&apos;accès en définissant un mot de passe.</translation>
    </message>
    <message>
        <source>As a reminder, Trelvane is already very secure by the simple fact that your data is only stored on your devices.</source>
        <translation>Pour rappel, Trelvane est déjà très sûr du simple fait que vos données ne sont stockées que sur vos appareils.</translation>
    </message>
    <message>
        <source>This password is device-specific</source>
        <translation>Ce mot de passe est propre à cet appareil</translation>
    </message>
    <message>
        <source>Edit master password</source>
        <translation>Modifier le mot de passe maître</translation>
    </message>
    <message>
        <source>Remove password locking</source>
        <translation>Supprimer le verrouillage par mot de passe</translation>
    </message>
    <message>
        <source>Define a master password</source>
        <translation>Définir un mot de passe maître</translation>
    </message>
    <message>
        <source>Biometric authentication</source>
        <translation>Authentification biométrique</translation>
    </message>
    <message>
        <source>Type your master password to continue</source>
        <translation>Saisissez votre mot de passe maître pour continuer</translation>
    </message>
    <message>
        <source>You are about to remove the password that is used to encrypt your data.</source>
        <translation>Vous êtes sur le point de supprimer le mot de passe qui sert à chiffrer vos données.</translation>
    </message>
    <message>
        <source>This decreases the protection of your data if your device is lost or stolen.</source>
        <translation>Cela diminue la protection de vos données si votre appareil est perdu ou volé.</translation>
    </message>
    <message>
        <source>You should not do that if your device is not itself protected by a password.</source>
        <translation>Ne le faites pas si votre appareil n&apos;est pas lui-même protégé par un mot de passe.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Cannot remove password: %1</source>
        <translation>Impossible de supprimer le mot de passe&#xa0;: %1</translation>
    </message>
    <message>
        <source>Password removed</source>
        <translation>Mot de passe supprimé</translation>
    </message>
    <message>
        <source>Cannot activate biometry</source>
        <translation>Impossible d&apos;activer la biométrie</translation>
    </message>
    <message>
        <source>Cannot disable biometry</source>
        <translation>Impossible de désactiver la biométrie</translation>
    </message>
    <message>
        <source>Biometry activated</source>
        <translation>Biométrie activée</translation>
    </message>
    <message>
        <source>Biometry disabled</source>
        <translation>Biométrie désactivée</translation>
    </message>
</context>
<context>
    <name>trelvane::app::VaultScreen</name>
    <message>
        <source>This screen is not available yet.</source>
        <translation>Cet écran n&apos;est pas encore disponible.</translation>
    </message>
    <message>
        <source>!!!&#xa0;READ ONLY MODE&#xa0;!!!</source>
        <translation>!!!&#xa0;MODE LECTURE SEULE&#xa0;!!!</translation>
    </message>
    <message>
        <source>Migrate your data to unlock all features.</source>
        <translation>Migrez vos données pour débloquer toutes les fonctionnalités.</translation>
    </message>
    <message>
        <source>!!!&#xa0;OFFLINE MODE&#xa0;!!!</source>
        <translation>!!!&#xa0;MODE HORS LIGNE&#xa0;!!!</translation>
    </message>
    <message>
        <source>Your changes will NOT be saved if you lock your vault or quit the app before syncing.</source>
        <translation>Vos modifications ne seront PAS enregistrées si vous verrouillez votre coffre ou quittez l&apos;application avant la synchronisation.</translation>
    </message>
    <message>
        <source>Access settings</source>
        <translation>Accéder aux paramètres</translation>
    </message>
    <message>
        <source>Lock vault</source>
        <translation>Verrouiller le coffre</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Duplicate shared items (strictly identical) have been found in your vault. Do you want to delete them?</source>
        <translation>Des éléments partagés en double (strictement identiques) ont été trouvés dans votre coffre. Voulez-vous les supprimer&#xa0;?</translation>
    </message>
    <message>
        <source>Delete them</source>
        <translation>Les supprimer</translation>
    </message>
    <message>
        <source>Duplicates deletion</source>
        <translation>Suppression des doublons</translation>
    </message>
    <message>
        <source>Some shared items contain the prefix [Remigration]. Do you wish to remove it?</source>
        <translation>Certains éléments partagés contiennent le préfixe [Remigration]. Souhaitez-vous le retirer&#xa0;?</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>[Remigration] prefix removal</source>
        <translation>Retrait du préfixe [Remigration]</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>To strengthen the security of your vault, we recommend you restrict its access by setting a password.</source>
        <translation>Pour renforcer la sécurité de votre coffre, nous vous recommandons d&apos;en restreindre l&apos;accès en définissant un mot de passe.</translation>
    </message>
    <message>
        <source>Define a master password</source>
        <translation>Définir un mot de passe maître</translation>
    </message>
    <message>
        <source>Password locking</source>
        <translation>Verrouillage par mot de passe</translation>
    </message>
</context>
<context>
    <name>trelvane::app::VaultSettingsScreen</name>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Global settings</source>
        <translation>Paramètres généraux</translation>
    </message>
</context>
<context>
    <name>trelvane::app::VaultSettingsView</name>
    <message>
        <source>Vault&apos;s password &amp; biometry</source>
        <translation>Mot de passe de votre coffre &amp; biométrie</translation>
    </message>
    <message>
        <source>Auto-lock delay</source>
        <translation>Délai de verrouillage automatique</translation>
    </message>
    <message>
        <source>(Activated when the app window is minimized or closed. This delay is reset with each action in the browser extensions.)</source>
        <translation>(Activé lorsque la fenêtre de l&apos;application est réduite ou fermée. Ce délai repart à zéro à chaque action dans les extensions de navigateur.)</translation>
    </message>
    <message>
        <source>Automatically clear clipboard 45 seconds after a copy</source>
        <translation>Effacer automatiquement le presse-papiers 45 secondes après une copie</translation>
    </message>
    <message>
        <source>Rename vault</source>
        <translation>Renommer le coffre</translation>
    </message>
    <message>
        <source>Export data</source>
        <translation>Exporter les données</translation>
    </message>
    <message>
        <source>Vault identifier</source>
        <translation>Identifiant du coffre</translation>
    </message>
    <message>
        <source>Delete vault on this device</source>
        <translation>Supprimer le coffre de cet appareil</translation>
    </message>
    <message>
        <source>Settings for vault </source>
        <translation>Paramètres du coffre </translation>
    </message>
    <message>
        <source>New name of the vault</source>
        <translation>Nouveau nom du coffre</translation>
    </message>
    <message>
        <source>Vault edited</source>
        <translation>Coffre modifié</translation>
    </message>
    <message>
        <source>You are not allowed to export data. Contact your administrator.</source>
        <translation>Export impossible</translation>
    </message>
    <message>
        <source>You are not authorized to export the data. Contact your administrator.</source>
        <translation>Vous n&apos;êtes pas autorisé à exporter les données. Contactez votre administrateur.</translation>
    </message>
    <message>
        <source>Trelvane CSV export</source>
        <translation>Export CSV Trelvane</translation>
    </message>
    <message>
        <source>No file selected</source>
        <translation>Aucun fichier sélectionné</translation>
    </message>
    <message>
        <source>Cannot generate export</source>
        <translation>Impossible de générer l&apos;export</translation>
    </message>
    <message>
        <source>Cannot write the export file</source>
        <translation>Impossible d&apos;écrire le fichier d&apos;export</translation>
    </message>
    <message>
        <source>Successfully exported data</source>
        <translation>Données exportées avec succès</translation>
    </message>
    <message>
        <source>You will loose the ability to use the password forgotten procedure if this is your last authorized device.</source>
        <translation>Vous perdrez la possibilité d&apos;utiliser la procédure de mot de passe oublié si c&apos;est votre dernier appareil autorisé.</translation>
    </message>
    <message>
        <source>Your data will be erased from this device. If you have not synced your vault on another device, your data will be lost forever.</source>
        <translation>Vos données seront effacées de cet appareil. Si vous n&apos;avez pas synchronisé votre coffre sur un autre appareil, vos données seront perdues définitivement.</translation>
    </message>
    <message>
        <source>Remove this vault?</source>
        <translation>Supprimer ce coffre&#xa0;?</translation>
    </message>
    <message>
        <source>Vault and associated data deleted</source>
        <translation>Coffre et données associées supprimés</translation>
    </message>
    <message>
        <source>The vault deletion failed</source>
        <translation>La suppression du coffre a échoué</translation>
    </message>
</context>
<context>
    <name>trelvane::app::VaultTabSegment</name>
    <message>
        <source>Credentials</source>
        <translation>Identifiants</translation>
    </message>
    <message>
        <source>Payment</source>
        <translation>Paiements</translation>
    </message>
    <message>
        <source>Synchronized devices</source>
        <translation>Appareils synchronisés</translation>
    </message>
    <message>
        <source>Trusted contacts</source>
        <translation>Contacts de confiance</translation>
    </message>
</context>
<context>
    <name>trelvane::app::VersionWithHiddenActions</name>
    <message>
        <source>Following the remigration of your personal vault, you may have two identical vaults in your list. You can safely delete one of them. If you have a question email us at %1.</source>
        <translation>Suite à la remigration de votre coffre-fort personnel, vous pouvez avoir deux coffres-forts dont le contenu est identique. Vous pouvez en supprimer l&apos;un des deux sans risque. Si vous avez une question, écrivez-nous sur %1.</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Hidden settings unlocked</source>
        <translation>Paramètres cachés débloqués</translation>
    </message>
    <message>
        <source>Tap %1 times more to unlock hidden settings</source>
        <translation>Tapez encore %1 fois pour débloquer les paramètres cachés</translation>
    </message>
</context>
</TS>
